#pragma once

// Opening, reading and writing files of the machine by Windows path (KERNEL32's CreateFileA and
// friends), for the class library's CFile.

#include "win/WinTypes.h"

inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
// The right to delete or rename a file, which DeleteFileA asks for.
inline constexpr DWORD DELETE = 0x00010000u;

inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;

inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;
inline constexpr DWORD REPLACEFILE_WRITE_THROUGH = 0x1;
// Opens a link itself instead of what it names; here: refuses to open through a link.
inline constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000;

struct SECURITY_ATTRIBUTES;

// Only regular files open: a folder, a FIFO or a device at the name gives ERROR_ACCESS_DENIED
// without waiting on it. INVALID_HANDLE_VALUE and the last error (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_ACCESS_DENIED, ERROR_ALREADY_EXISTS ...) on failure.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   SECURITY_ATTRIBUTES* lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPVOID lpOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPVOID lpOverlapped);
BOOL FlushFileBuffers(HANDLE hFile);
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
BOOL CloseHandle(HANDLE hObject);
// Renames in one step; with MOVEFILE_REPLACE_EXISTING an existing target is replaced atomically,
// with MOVEFILE_WRITE_THROUGH the folder is flushed before it returns.
BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
// Puts the replacement in the place of the replaced file in one step, with the replaced file's
// owner, group and mode, flushed; through a link, the file it names is replaced and the link
// stays. ERROR_FILE_NOT_FOUND when there is no file to replace. No backup file is made.
BOOL ReplaceFileA(LPCSTR lpReplacedFileName, LPCSTR lpReplacementFileName, LPCSTR lpBackupFileName,
                  DWORD dwReplaceFlags, LPVOID lpExclude, LPVOID lpReserved);
// With uUnique 0, creates a new empty file in lpPathName under a name of the system's own (the
// prefix is not used) that only its owner may read until it is moved into place; lpTempFileName
// (MAX_PATH characters) receives its path. Returns 0 on failure.
UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName);
