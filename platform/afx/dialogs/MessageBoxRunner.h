#pragma once

// The modal box behind CWnd::MessageBox and AfxMessageBox.

#include "win/WinTypes.h"

class QWidget;

namespace afx::detail {

// Shows text exactly as given (never as markup), under caption or, when caption is null, the
// application's title. The type's MB_ button set, icon and default button are honoured; returns
// the ID of the button that ended the box (IDCANCEL or IDNO when it was closed otherwise).
int RunMessageBox(QWidget* owner, LPCSTR text, LPCSTR caption, UINT type);

// The application title that captions a box without a caption of its own.
const char* MessageBoxTitle();

} // namespace afx::detail
