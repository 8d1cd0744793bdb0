#pragma once

// Inside the library only: the window that shows the program's help file, an HTML document read
// through the machine's files. Topics are anchors named after their context number in hex
// ("0x20080"); a context without an anchor shows the start of the file.

#include "win/WinTypes.h"

class QWidget;

namespace afx::detail {

// Help contexts: a command's is HID_BASE_COMMAND + its identifier, a window's or dialog's
// HID_BASE_RESOURCE + its resource identifier.
inline constexpr DWORD HID_BASE_COMMAND = 0x00010000;
inline constexpr DWORD HID_BASE_RESOURCE = 0x00020000;
inline constexpr UINT HELP_CONTEXT = 0x0001;
inline constexpr UINT HELP_FINDER = 0x000B;

// Shows helpFile (a Windows path) at the topic of context, or its start when context is 0.
// FALSE when the file cannot be read.
BOOL ShowHelp(LPCSTR helpFile, DWORD context, QWidget* owner);
// The help window, if one was shown, and the context it was last shown at (tests read them).
QWidget* CurrentHelpWindow();
DWORD CurrentHelpContext();

} // namespace afx::detail
