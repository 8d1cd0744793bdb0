#pragma once

#include "afx/Afx.h"

// Shows the machine in `folder` as a start would: the document closes with its frame and panes,
// and a new one opens on that machine, in the window's place (the tree with its categories, the
// first category chosen, its list). A folder that holds no machine is reported in a box, and the
// machine shown stays as it was. TRUE when the machine is shown.
BOOL ShowMachine(const CString& folder);
