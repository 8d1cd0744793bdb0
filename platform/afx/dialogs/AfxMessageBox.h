#pragma once

// The application's message box, owned by the main window. A box without an icon of its own gets
// the one its buttons suggest (the exclamation mark for OK boxes, the question mark for Yes/No).

#include "win/WinUser.h"

int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
// The text is string nIDPrompt of the string table.
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = static_cast<UINT>(-1));
