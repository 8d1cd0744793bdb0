#pragma once

// The Reg* functions for keys that a RegistryBackend serves. A handle keeps the key as it read it
// when it was opened, and reads it again after a change made in this process (through any handle),
// so that a listing costs one read of the backend, not one per call. Their handles never equal one
// of the machine's registry file. The callers' arguments are checked before these are called
// (Registry.cpp). Private to platform/win.

#include "win/Registry.h"

namespace win_registry::backend_keys {

// Whether `key` is one of these handles, or a predefined key that a backend serves now.
bool holds(HKEY key);

LONG openKey(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, PHKEY phkResult);
LONG createKey(HKEY hKey, LPCSTR lpSubKey, DWORD dwOptions, REGSAM samDesired, PHKEY phkResult, LPDWORD lpdwDisposition);
LONG queryInfoKey(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen,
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

} // namespace win_registry::backend_keys
