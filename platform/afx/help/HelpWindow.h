#pragma once

// Inside the library only: the window that shows the program's help file, an HTML document read
// through the machine's files. Topics are anchors named after their context number in hex
// ("0x20080"); a context without an anchor shows the start of the file.

#include "win/WinTypes.h"

class QWidget;

namespace afx::detail {

// Shows helpFile (a Windows path) at the topic of context, or its start when context is 0.
// FALSE when the file cannot be read.
BOOL ShowHelp(LPCSTR helpFile, DWORD context, QWidget* owner);
// The help window, if one was shown (tests read it).
QWidget* CurrentHelpWindow();

} // namespace afx::detail
