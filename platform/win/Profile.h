#pragma once

// Initialisation files (KERNEL32's private-profile functions): "[Section]" headers and
// "key=value" lines, names compared without regard to case. A file name without a folder lives
// in the Windows directory of the program's own machine; on a Wine prefix or a Windows
// installation of the user's, which only the changes the user asks for may write, it lives with
// our own settings instead, in $XDG_CONFIG_HOME/pellomarch/profiles/<the machine's folder>/.
// Writes replace the file in one step, so a crash leaves the old or the new file, never a torn one.

#include "win/WinTypes.h"

// The value, or lpDefault when the key is missing, cut to nSize - 1 characters with a NUL;
// returns the characters copied. A null lpKeyName lists the section's keys, each NUL-terminated,
// with one more NUL at the end.
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName);
UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, int nDefault, LPCSTR lpFileName);
// A null lpString deletes the key; a null lpKeyName deletes the whole section.
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);
