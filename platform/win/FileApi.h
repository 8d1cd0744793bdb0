#pragma once

// The file functions of KERNEL32, over the machine's drives.

#include "win/WinTypes.h"

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

inline constexpr LONG ERROR_NO_MORE_FILES = 18;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
using WIN32_FIND_DATA = WIN32_FIND_DATAA;
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;

// Returns the length written without the NUL, or the size needed (NUL included) when uSize is too small,
// or 0 on failure.
UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);

HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
BOOL FindClose(HANDLE hFindFile);
#define FindFirstFile FindFirstFileA
#define FindNextFile FindNextFileA

// ERROR_SHARING_VIOLATION while a handle of this process has the file open without FILE_SHARE_DELETE.
BOOL DeleteFileA(LPCSTR lpFileName);
DWORD GetFileAttributesA(LPCSTR lpFileName);
DWORD GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer);
// The absolute form of a path, against the current folder: its length without the NUL, or the size
// needed (NUL included) when nBufferLength is too small, or 0 on failure. *lpFilePart, when asked
// for, points at the last component in lpBuffer (null when the path ends in a separator).
DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart);
// The two namings of one file, as Wine's wine_get_unix_file_name and wine_get_dos_file_name give
// them (the file dialog shows host folders and hands back Windows paths); empty on failure.
#include <string>
std::string GetUnixFileNameA(LPCSTR windowsPath);
std::string GetDosFileNameA(const char* hostPath);

// The program file's own Windows path (the host executable shown through the machine's drives).
DWORD GetModuleFileNameA(HANDLE hModule, LPSTR lpFilename, DWORD nSize);
