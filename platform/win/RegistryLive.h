#pragma once

// The registry functions' second backend: while a Wine server runs for the machine, the registry
// is the server's, read and changed through that server's own Wine (machine::LiveRegistry). Each
// function here takes the call when the handle is one of its own, or a predefined key while a
// live registry can be reached; otherwise it answers NotServed and the file backend takes it.

#include "win/Registry.h"

#include <string>
#include <string_view>

namespace win::detail::live {

inline constexpr LONG NotServed = -1;

LONG openKey(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, PHKEY phkResult);
LONG createKey(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, PHKEY phkResult, LPDWORD lpdwDisposition);
LONG queryInfoKey(HKEY hKey, LPDWORD lpcchClass, LPSTR lpClass, LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen,
                  LPDWORD lpcbMaxClassLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                  LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime);
LONG enumValue(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpType, LPBYTE lpData,
               LPDWORD lpcbData);
LONG queryValue(HKEY hKey, LPCSTR lpValueName, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
LONG setValue(HKEY hKey, LPCSTR lpValueName, DWORD dwType, const BYTE* lpData, DWORD cbData);
LONG deleteValue(HKEY hKey, LPCSTR lpValueName);
LONG deleteKey(HKEY hKey, LPCSTR lpSubKey);
LONG enumKey(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPSTR lpClass, LPDWORD lpcchClass,
             FILETIME* lpftLastWriteTime);
LONG closeKey(HKEY hKey);

// `path` (below HKEY_LOCAL_MACHINE) in the 32-bit view of a 64-bit Windows: Software\X is kept as
// Software\Wow6432Node\X; other paths, and those already in that view, are the same in both.
std::u16string thirtyTwoBitPath(std::u16string_view path);

} // namespace win::detail::live
