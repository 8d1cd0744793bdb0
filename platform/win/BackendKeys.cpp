#include "win/BackendKeys.h"

#include "machine/root/MachineRoot.h"
#include "machine/registry/RegistryFile.h"
#include "win/KeyCalls.h"
#include "win/KeyHandles.h"
#include "win/RegistryAnsi.h"
#include "win/RegistryBackend.h"


namespace win_registry::backend_keys {

namespace {

using machine::RegistryValue;
using machine::RegistryValueView;

struct Handle {
    RegistryBackend* backend = nullptr;
    std::u16string path;
    REGSAM access = 0;
    bool predefined = false; // a backend's root, which exists even where it reads as missing
    bool inMachineKey = false; // HKEY_LOCAL_MACHINE or below, where a 64-bit machine has a 32-bit view
    BackendKey key;
    std::uint64_t generation = 0; // of the changes made in this process, when `key` was read
};

KeyHandles<Handle>& handles()
{
    static KeyHandles<Handle> table(1);
    return table;
}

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
        root.inMachineKey = key == HKEY_LOCAL_MACHINE;
        root.generation = g_generation - 1; // not read yet
        out = &root;
        return ERROR_SUCCESS;
    }
    out = handles().find(key);
    return out ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// The key hKey stands for, read again where this process has changed something since, for a call
// that reads through the `right` it needs.
LONG reading(HKEY hKey, REGSAM right, Handle& root, Handle*& key)
{
    if (LONG result = resolve(hKey, root, key))
        return result;
    if (!(key->access & right))
        return ERROR_ACCESS_DENIED;
    return key->generation == g_generation ? ERROR_SUCCESS : readInto(*key);
}

LONG changed(LONG result)
{
    ++g_generation;
    return result;
}

// Whether `access` asks below `key` for the 32-bit view of a 64-bit machine. The machine's kind is
// asked only then: telling it may cost a look at a file.
bool wantsWow64View(const Handle& key, REGSAM access)
{
    if (!key.inMachineKey || !(access & KEY_WOW64_32KEY))
        return false;
    const machine::MachineRoot* machine = machine::MachineRoot::current();
    return machine && machine->is64Bit();
}

// `access` chooses the registry view.
LONG locate(HKEY hKey, LPCSTR lpSubKey, REGSAM access, Handle& root, Handle*& parent, Handle& key)
{
    if (LONG result = resolve(hKey, root, parent))
        return result;
    key.backend = parent->backend;
    key.inMachineKey = parent->inMachineKey;
    return subkeyPlace(parent->path, parent->predefined, lpSubKey, access, wantsWow64View(*parent, access), key.path,
                       key.predefined);
}

LONG grantFor(REGSAM desired, Handle& key)
{
    return grant(desired, [&] { return key.backend->writable(key.path); }, key.access);
}

// A key as a backend read it, for the reading functions.
class BackendContents final : public KeyContents {
public:
    explicit BackendContents(const Handle& handle) : m_handle(handle), m_key(handle.key) {}

    Summary summary() const override { return { m_key.className, m_key.written, m_key.values.size() }; }
    std::optional<RegistryValueView> valueAt(std::size_t position) const override { return valueIn(m_key.values, position); }
    std::optional<RegistryValueView> value(std::u16string_view name) const override { return valueIn(m_key.values, name); }
    LONG subkeys(std::vector<std::u16string>& names) const override
    {
        names = m_key.subkeys;
        return ERROR_SUCCESS;
    }
    LONG subkeyAt(std::size_t position, std::u16string& name) const override
    {
        if (position >= m_key.subkeys.size())
            return ERROR_NO_MORE_ITEMS;
        name = m_key.subkeys[position];
        return ERROR_SUCCESS;
    }
    LONG subkeySummary(std::u16string_view name, bool wanted, Summary& out) const override
    {
        BackendKey sub;
        if (wanted)
            if (LONG result = m_handle.backend->read(join(m_handle.path, std::u16string(name)), sub);
                result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
                return result;
        out = { sub.className, sub.written, sub.values.size() };
        return ERROR_SUCCESS;
    }
    // No backend keeps the class names of subkeys at hand.
    std::u16string subkeyClass(std::u16string_view) const override { return {}; }

private:
    const Handle& m_handle;
    const BackendKey& m_key;
};

} // namespace

bool holds(HKEY key)
{
    return isPredefined(key) ? backendRoot(key).has_value() : handles().find(key) != nullptr;
}

LONG openKey(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, PHKEY phkResult)
{
    *phkResult = nullptr;
    Handle root, key;
    Handle* parent = nullptr;
    if (LONG result = locate(hKey, lpSubKey, samDesired, root, parent, key))
        return result;
    if (LONG result = readInto(key))
        return result == ERROR_KEY_DELETED ? ERROR_FILE_NOT_FOUND : result;
    if (LONG result = grantFor(samDesired, key))
        return result;
    *phkResult = handles().add(std::move(key));
    return ERROR_SUCCESS;
}

LONG createKey(HKEY hKey, LPCSTR lpSubKey, DWORD dwOptions, REGSAM samDesired, PHKEY phkResult, LPDWORD lpdwDisposition)
{
    Handle root, key;
    Handle* parent = nullptr;
    if (LONG result = locate(hKey, lpSubKey, samDesired, root, parent, key))
        return result;
    if (LONG result = grantFor(samDesired, key))
        return result;
    LONG found = readInto(key);
    if (found != ERROR_SUCCESS && found != ERROR_KEY_DELETED)
        return found;
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    if (found == ERROR_KEY_DELETED) {
        // A hive or a server reached through its tools can only be given keys that persist.
        if (dwOptions & REG_OPTION_VOLATILE)
            return NotSupported;
        // As on Windows, the parent handle's rights do not govern making a key below it.
        if (!key.backend->writable(key.path))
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
    *phkResult = handles().add(std::move(key));
    return ERROR_SUCCESS;
}

LONG queryInfoKey(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen,
                  LPDWORD lpcbMaxClassLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                  LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime)
{
    Handle root;
    Handle* key = nullptr;
    if (LONG result = reading(hKey, KEY_QUERY_VALUE, root, key))
        return result;
    return win_registry::queryInfoKey(BackendContents(*key), lpClass, lpcchClass, lpcSubKeys, lpcbMaxSubKeyLen,
                                      lpcbMaxClassLen, lpcValues, lpcbMaxValueNameLen, lpcbMaxValueLen,
                                      lpcbSecurityDescriptor, lpftLastWriteTime);
}

LONG enumValue(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpType, LPBYTE lpData,
               LPDWORD lpcbData)
{
    Handle root;
    Handle* key = nullptr;
    if (LONG result = reading(hKey, KEY_QUERY_VALUE, root, key))
        return result;
    return win_registry::enumValue(BackendContents(*key), dwIndex, lpValueName, lpcchValueName, lpType, lpData,
                                   lpcbData);
}

LONG queryValue(HKEY hKey, LPCSTR lpValueName, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    Handle root;
    Handle* key = nullptr;
    if (LONG result = reading(hKey, KEY_QUERY_VALUE, root, key))
        return result;
    return win_registry::queryValue(valueNamed(BackendContents(*key), lpValueName), lpType, lpData, lpcbData);
}

LONG setValue(HKEY hKey, LPCSTR lpValueName, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    Handle root;
    Handle* key = nullptr;
    if (LONG result = resolve(hKey, root, key))
        return result;
    RegistryValue value;
    if (LONG result = valueToSet(key->access, key->path, lpValueName, dwType, lpData, cbData, value))
        return result;
    // The same type and bytes already there: nothing to write.
    if (LONG result = readInto(*key))
        return result;
    if (holdsAlready(BackendContents(*key).value(value.name), value))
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
    std::u16string name;
    if (LONG result = valueToDelete(key->access, lpValueName, name))
        return result;
    return changed(key->backend->deleteValue(key->path, name));
}

LONG deleteKey(HKEY hKey, LPCSTR lpSubKey)
{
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
    Handle root;
    Handle* key = nullptr;
    if (LONG result = reading(hKey, KEY_ENUMERATE_SUB_KEYS, root, key))
        return result;
    return win_registry::enumKey(BackendContents(*key), dwIndex, lpName, lpcchName, lpClass, lpcchClass,
                                 lpftLastWriteTime);
}

LONG closeKey(HKEY hKey)
{
    if (isPredefined(hKey))
        return ERROR_SUCCESS;
    return handles().remove(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

} // namespace win_registry::backend_keys
