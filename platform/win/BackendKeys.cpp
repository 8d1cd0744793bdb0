#include "win/BackendKeys.h"

#include "machine/MachineRoot.h"
#include "machine/RegistryFile.h"
#include "machine/RegistryText.h"
#include "win/RegistryAnsi.h"
#include "win/RegistryBackend.h"

#include <algorithm>
#include <unordered_map>

namespace win_registry::backend_keys {

namespace {

namespace text = machine::registry_text;
using machine::RegistryValue;

struct Handle {
    RegistryBackend* backend = nullptr;
    std::u16string path;
    REGSAM access = 0;
    bool predefined = false; // a backend's root, which exists even where it reads as missing
    bool hasWow64View = false; // below the machine key of a 64-bit machine
    BackendKey key;
    std::uint64_t generation = 0; // of the changes made in this process, when `key` was read
};

std::unordered_map<std::uintptr_t, Handle>& handles()
{
    static std::unordered_map<std::uintptr_t, Handle> table;
    return table;
}

// Apart from the machine file's handles, which count up from 0x1000; never reused.
std::uintptr_t g_nextHandle = 0x40000000;
// Counts the changes made through any handle, so that every handle reads again after one.
std::uint64_t g_generation = 0;

bool isPredefined(HKEY key)
{
    return key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_USERS;
}

LONG readInto(Handle& handle)
{
    handle.generation = g_generation;
    LONG result = handle.backend->read(handle.path, handle.key);
    if (result == ERROR_FILE_NOT_FOUND) {
        handle.key = BackendKey{};
        return handle.predefined ? ERROR_SUCCESS : ERROR_KEY_DELETED;
    }
    return result;
}

// The handle's key, read again where this process has changed something since.
LONG current(Handle& handle)
{
    return handle.generation == g_generation ? ERROR_SUCCESS : readInto(handle);
}

// The handle `key` stands for: its own entry, or `root` made for a predefined key.
LONG resolve(HKEY key, Handle& root, Handle*& out)
{
    if (isPredefined(key)) {
        std::optional<BackendRoot> served = backendRoot(key);
        if (!served || !served->backend)
            return ERROR_FILE_NOT_FOUND;
        root.backend = served->backend;
        root.path = served->path;
        root.access = KEY_ALL_ACCESS;
        root.predefined = true;
        const machine::MachineRoot* machine = machine::MachineRoot::current();
        root.hasWow64View = key == HKEY_LOCAL_MACHINE && machine && machine->is64Bit();
        root.generation = g_generation - 1; // not read yet
        out = &root;
        return ERROR_SUCCESS;
    }
    auto it = handles().find(reinterpret_cast<std::uintptr_t>(key));
    if (it == handles().end())
        return ERROR_INVALID_HANDLE;
    out = &it->second;
    return ERROR_SUCCESS;
}

HKEY newHandle(Handle handle)
{
    std::uintptr_t value = g_nextHandle;
    g_nextHandle += 4;
    handles().emplace(value, std::move(handle));
    return reinterpret_cast<HKEY>(value);
}

LONG changed(LONG result)
{
    ++g_generation;
    return result;
}

// `access` chooses the registry view.
LONG locate(HKEY hKey, LPCSTR lpSubKey, REGSAM access, Handle& root, Handle*& parent, Handle& key)
{
    if (LONG result = resolve(hKey, root, parent))
        return result;
    key.backend = parent->backend;
    key.hasWow64View = parent->hasWow64View;
    if (LONG result = subkeyPath(parent->path, lpSubKey, key.path))
        return result;
    if (key.hasWow64View)
        key.path = wow64Path(key.path, access);
    key.predefined = parent->predefined && key.path == parent->path;
    return ERROR_SUCCESS;
}

const RegistryValue* valueNamed(const BackendKey& key, std::u16string_view name)
{
    auto it = std::find_if(key.values.begin(), key.values.end(), [&](const RegistryValue& v) { return text::equalFolded(v.name, name); });
    return it == key.values.end() ? nullptr : &*it;
}

} // namespace

bool holds(HKEY key)
{
    return isPredefined(key) ? backendRoot(key).has_value() : handles().count(reinterpret_cast<std::uintptr_t>(key)) != 0;
}

LONG openKey(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, PHKEY phkResult)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    Handle root, key;
    Handle* parent = nullptr;
    if (LONG result = locate(hKey, lpSubKey, samDesired, root, parent, key))
        return result;
    if (LONG result = readInto(key))
        return result == ERROR_KEY_DELETED ? ERROR_FILE_NOT_FOUND : result;
    if (LONG result = grant(samDesired, [&] { return key.backend->writable(key.path); }, key.access))
        return result;
    *phkResult = newHandle(std::move(key));
    return ERROR_SUCCESS;
}

LONG createKey(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, PHKEY phkResult, LPDWORD lpdwDisposition)
{
    if (!phkResult || !lpSubKey)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    Handle root, key;
    Handle* parent = nullptr;
    if (LONG result = locate(hKey, lpSubKey, samDesired, root, parent, key))
        return result;
    if (LONG result = grant(samDesired, [&] { return key.backend->writable(key.path); }, key.access))
        return result;
    LONG found = readInto(key);
    if (found != ERROR_SUCCESS && found != ERROR_KEY_DELETED)
        return found;
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    if (found == ERROR_KEY_DELETED) {
        if (!(parent->access & KEY_CREATE_SUB_KEY) || !key.backend->writable(key.path))
            return ERROR_ACCESS_DENIED;
        bool created = false;
        if (LONG result = changed(key.backend->createKey(key.path, created)))
            return result;
        if (created)
            disposition = REG_CREATED_NEW_KEY;
        if (LONG result = readInto(key))
            return result;
    }
    if (lpdwDisposition)
        *lpdwDisposition = disposition;
    *phkResult = newHandle(std::move(key));
    return ERROR_SUCCESS;
}

LONG queryInfoKey(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen,
                  LPDWORD lpcbMaxClassLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                  LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime)
{
    Handle root;
    Handle* key = nullptr;
    if (LONG result = resolve(hKey, root, key))
        return result;
    if (!(key->access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    if (LONG result = current(*key))
        return result;
    const BackendKey& data = key->key;
    if (lpcchClass)
        if (LONG result = copyClass(text::toUtf8(data.className), lpClass, lpcchClass))
            return result;
    if (lpcSubKeys)
        *lpcSubKeys = static_cast<DWORD>(data.subkeys.size());
    if (lpcbMaxSubKeyLen) {
        DWORD longest = 0;
        for (const std::u16string& name : data.subkeys)
            longest = std::max(longest, nameLength(name));
        *lpcbMaxSubKeyLen = longest;
    }
    if (lpcbMaxClassLen)
        *lpcbMaxClassLen = 0; // no backend keeps class names of subkeys at hand
    if (lpcValues)
        *lpcValues = static_cast<DWORD>(data.values.size());
    DWORD maxName = 0, maxData = 0;
    for (const RegistryValue& value : data.values) {
        maxName = std::max(maxName, nameLength(value.name));
        maxData = std::max(maxData, dataLength(value.type, value.data));
    }
    if (lpcbMaxValueNameLen)
        *lpcbMaxValueNameLen = maxName;
    if (lpcbMaxValueLen)
        *lpcbMaxValueLen = maxData;
    if (lpcbSecurityDescriptor)
        *lpcbSecurityDescriptor = 0;
    setFileTime(lpftLastWriteTime, data.written);
    return ERROR_SUCCESS;
}

LONG enumValue(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpType, LPBYTE lpData,
               LPDWORD lpcbData)
{
    if (!lpValueName || !lpcchValueName)
        return ERROR_INVALID_PARAMETER;
    Handle root;
    Handle* key = nullptr;
    if (LONG result = resolve(hKey, root, key))
        return result;
    if (!(key->access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    if (LONG result = current(*key))
        return result;
    if (dwIndex >= key->key.values.size())
        return ERROR_NO_MORE_ITEMS;
    const RegistryValue& value = key->key.values[dwIndex];
    std::string name;
    if (!nameToAnsi(value.name, name)) {
        if (*lpcchValueName)
            *lpValueName = '\0';
        return NoUnicodeTranslation;
    }
    return copyEnumValue(name, value.type, value.data, lpValueName, lpcchValueName, lpType, lpData, lpcbData);
}

LONG queryValue(HKEY hKey, LPCSTR lpValueName, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    Handle root;
    Handle* key = nullptr;
    if (LONG result = resolve(hKey, root, key))
        return result;
    if (!(key->access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    if (LONG result = current(*key))
        return result;
    std::u16string name;
    if (!nameFromAnsi(lpValueName, name))
        return ERROR_FILE_NOT_FOUND;
    const RegistryValue* value = valueNamed(key->key, name);
    if (!value) {
        if (lpcbData)
            *lpcbData = 0;
        return ERROR_FILE_NOT_FOUND;
    }
    return copyValue(value->type, value->data, lpType, lpData, lpcbData);
}

LONG setValue(HKEY hKey, LPCSTR lpValueName, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    if (!lpData && cbData)
        return ERROR_INVALID_PARAMETER;
    Handle root;
    Handle* key = nullptr;
    if (LONG result = resolve(hKey, root, key))
        return result;
    if (!(key->access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    RegistryValue value;
    if (!nameFromAnsi(lpValueName, value.name))
        return NoUnicodeTranslation;
    if (value.name.size() > MAX_VALUE_NAME_LENGTH)
        return ERROR_INVALID_PARAMETER;
    if (key->path.empty())
        return ERROR_ACCESS_DENIED; // a backend's root holds no values
    value.type = dwType;
    value.data = storedData(dwType, lpData, cbData);
    // The same type and bytes already there: nothing to write.
    if (LONG result = readInto(*key))
        return result;
    if (const RegistryValue* stored = valueNamed(key->key, value.name))
        if (stored->type == value.type && stored->data == value.data)
            return ERROR_SUCCESS;
    LONG result = changed(key->backend->setValue(key->path, std::move(value)));
    return result == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : result;
}

LONG deleteValue(HKEY hKey, LPCSTR lpValueName)
{
    Handle root;
    Handle* key = nullptr;
    if (LONG result = resolve(hKey, root, key))
        return result;
    if (!(key->access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    std::u16string name;
    if (!nameFromAnsi(lpValueName, name))
        return ERROR_FILE_NOT_FOUND;
    return changed(key->backend->deleteValue(key->path, name));
}

LONG deleteKey(HKEY hKey, LPCSTR lpSubKey)
{
    if (!lpSubKey)
        return ERROR_INVALID_PARAMETER;
    Handle root, key;
    Handle* parent = nullptr;
    if (LONG result = locate(hKey, lpSubKey, 0, root, parent, key))
        return result;
    if (key.path == parent->path)
        return ERROR_ACCESS_DENIED;
    if (!key.backend->writable(key.path))
        return ERROR_ACCESS_DENIED;
    return changed(key.backend->deleteKey(key.path));
}

LONG enumKey(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPSTR lpClass, LPDWORD lpcchClass,
             FILETIME* lpftLastWriteTime)
{
    if (!lpName || !lpcchName)
        return ERROR_INVALID_PARAMETER;
    Handle root;
    Handle* key = nullptr;
    if (LONG result = resolve(hKey, root, key))
        return result;
    if (!(key->access & KEY_ENUMERATE_SUB_KEYS))
        return ERROR_ACCESS_DENIED;
    if (LONG result = current(*key))
        return result;
    if (dwIndex >= key->key.subkeys.size())
        return ERROR_NO_MORE_ITEMS;
    const std::u16string& subkey = key->key.subkeys[dwIndex];
    std::string name;
    if (!nameToAnsi(subkey, name))
        return NoUnicodeTranslation;
    BackendKey sub;
    if (lpftLastWriteTime || (lpClass && lpcchClass))
        if (LONG result = key->backend->read(join(key->path, subkey), sub); result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
            return result;
    std::string className = text::toUtf8(sub.className);
    if (lpClass && lpcchClass && className.size() >= *lpcchClass)
        return ERROR_MORE_DATA;
    if (LONG result = copyName(name, lpName, lpcchName))
        return result;
    if (lpClass && lpcchClass)
        copyName(className, lpClass, lpcchClass);
    setFileTime(lpftLastWriteTime, sub.written);
    return ERROR_SUCCESS;
}

LONG closeKey(HKEY hKey)
{
    if (isPredefined(hKey))
        return ERROR_SUCCESS;
    return handles().erase(reinterpret_cast<std::uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

} // namespace win_registry::backend_keys
