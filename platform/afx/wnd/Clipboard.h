#pragma once

// USER32's clipboard, over the desktop's: text in and out. The clipboard is opened by one window
// at a time; SetClipboardData takes the block it is given (the clipboard frees it), and a block
// GetClipboardData gives stays the clipboard's, valid until the clipboard is closed or emptied.
// CF_TEXT is the library's 8-bit text (UTF-8), CF_UNICODETEXT UTF-16; both end in a NUL.

#include "win/GlobalMemory.h"
#include "win/WinUser.h"

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_UNICODETEXT = 13;

BOOL OpenClipboard(HWND hWndNewOwner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// Null when the clipboard is not open, the format is not text or the block names no memory.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);
HANDLE GetClipboardData(UINT uFormat);
BOOL IsClipboardFormatAvailable(UINT format);
