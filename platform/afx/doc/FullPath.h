#pragma once

// A document's name made absolute against the current folder, as documents and the recent-file
// list keep it, so that it names the same file from any folder later.

#include "afx/CString.h"

// The full Windows path of lpszFileIn; the name as it was when it cannot be made absolute.
CString AfxFullPath(LPCTSTR lpszFileIn);
