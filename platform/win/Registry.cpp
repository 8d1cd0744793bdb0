#include "win/Registry.h"

#include "machine/registry/KeyPath.h"
#include "machine/registry/RegistryText.h"
#include "machine/registry/VolatileKeys.h"
#include "win/KeyCalls.h"
#include "win/OpenKey.h"
#include "win/OpenKeyContents.h"
#include "win/RegistryAnsi.h"

#include <memory>
#include <optional>
#include <vector>

namespace {

using machine::RegistryFile;
using machine::RegistrySource;
using machine::RegistryTime;
using machine::RegistryValue;
using machine::RegistryValueView;
using machine::VolatileKeys;
namespace text = machine::registry_text;
using namespace win_registry;

// RegEnumValueA and RegQueryValueExA beyond the handle that is up to date already: a predefined
// key, a handle to bring up to date, a volatile key. Out of line, so that the listing's calls stay
// small.
[[gnu::noinline]] LONG enumValueOfAnyKey(HKEY hKey, OpenKey* own, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                                         LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    RootKey root;
    OpenKey* key = nullptr;
    if (LONG result = reading(hKey, KEY_QUERY_VALUE, root, key, own))
        return result;
    key->lastFile = nullptr;
    if (key->isVolatile)
        return withContents(*key, [&](const KeyContents& contents) {
            return enumValue(contents, dwIndex, lpValueName, lpcchValueName, lpType, lpData, lpcbData);
        });
    return enumFileValue(*key, dwIndex, lpValueName, lpcchValueName, lpType, lpData, lpcbData);
}

[[gnu::noinline]] LONG queryValueOfAnyKey(HKEY hKey, OpenKey* own, LPCSTR lpValueName, LPDWORD lpType, LPBYTE lpData,
                                          LPDWORD lpcbData)
{
    RootKey root;
    OpenKey* key = nullptr;
    if (LONG result = reading(hKey, KEY_QUERY_VALUE, root, key, own))
        return result;
    if (isLastEnumerated(*key, lpValueName))
        return copyLastValue(*key, lpType, lpData, lpcbData);
    return withContents(*key, [&](const KeyContents& contents) {
        return queryValue(valueNamed(contents, lpValueName), lpType, lpData, lpcbData);
    });
}

// Makes the volatile key `key` stands for, with the keys missing between it and `parent`.
void createVolatile(const OpenKey& parent, OpenKey& key, std::u16string_view className)
{
    VolatileKeys& keys = *key.volatiles;
    const RegistryTime now = RegistryTime::now();
    for (std::size_t end = parent.path.size(); end < key.path.size();) {
        std::size_t next = key.path.find(u'\\', end + 1);
        end = next == std::u16string::npos ? key.path.size() : next;
        const std::u16string_view path = std::u16string_view(key.path).substr(0, end);
        if (!keys.find(path) && !key.file->hasKey(path))
            keys.create(path, end == key.path.size() ? className : std::u16string_view(), now);
    }
    key.isVolatile = true;
}

// The keys a change at `path` below the handle's key `holder` reads, as a source that fetches keys
// needs them named: the holder's own only where it may be gone (a predefined key never is).
std::vector<std::u16string> keysOfChange(const OpenKey& holder, const std::u16string& path)
{
    if (holder.predefined || holder.path == path)
        return { path };
    return { holder.path, path };
}

// What a change through the handle's source came to: `declined` is the code where the change
// itself found that it could not be made.
LONG changed(const RegistrySource::Outcome& outcome, LONG declined)
{
    return outcome.status == RegistrySource::Status::Declined ? declined : codeOf(outcome);
}

} // namespace

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    hKey = canonicalKey(hKey);
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    if (hKey == HKEY_CLASSES_ROOT) {
        // The classes root hands out itself for no path, and takes a path from its top: "\\"
        // alone opens a new handle of the root.
        if (!lpSubKey || !*lpSubKey) {
            *phkResult = HKEY_CLASSES_ROOT;
            return ERROR_SUCCESS;
        }
        while (*lpSubKey == '\\')
            ++lpSubKey;
    }
    OpenKey parent, key;
    LONG located = locateSubkey(hKey, lpSubKey, samDesired, parent, key);
    if (located == ERROR_INVALID_HANDLE)
        return located; // no key to open from: the caller's variable is left as it was
    *phkResult = nullptr;
    if (located)
        return located;
    if (!key.isVolatile && key.key.presence() == RegistryFile::Presence::Malformed)
        return ERROR_BADDB;
    if (!key.isVolatile && !key.predefined && !key.key.present())
        return ERROR_FILE_NOT_FOUND;
    if (LONG result = grantFor(samDesired, key))
        return result;
    *phkResult = newHandle(std::move(key));
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                     SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition)
{
    hKey = canonicalKey(hKey);
    if (!phkResult || !lpSubKey)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    OpenKey parent, key;
    if (LONG result = locateSubkey(hKey, lpSubKey, samDesired, parent, key))
        return result;
    if (!key.isVolatile && key.key.presence() == RegistryFile::Presence::Malformed)
        return ERROR_BADDB;
    if (LONG result = grantFor(samDesired, key))
        return result;

    // The option counts only for a key that is made: an existing key keeps its kind.
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    if (!key.isVolatile && !key.predefined && !key.key.present()) {
        // As on Windows, the parent handle's rights do not govern making a key below it.
        if (!writable(key))
            return ERROR_ACCESS_DENIED;
        std::u16string className = lpClass ? text::toUtf16(lpClass) : std::u16string();
        const bool underVolatile = key.volatiles && key.volatiles->covers(machine::keyParent(key.path));
        if (underVolatile && !(dwOptions & REG_OPTION_VOLATILE))
            return ERROR_CHILD_MUST_BE_VOLATILE;
        if (dwOptions & REG_OPTION_VOLATILE) {
            // A source that keeps no such keys (a hive) could only be given one that lasts.
            if (!key.volatiles)
                return NotSupported;
            createVolatile(parent, key, className);
            if (lpdwDisposition)
                *lpdwDisposition = REG_CREATED_NEW_KEY;
            *phkResult = newHandle(std::move(key));
            return ERROR_SUCCESS;
        }
        bool created = false;
        RegistrySource::Outcome outcome = key.source->update(keysOfChange(parent, key.path), [&](machine::RegistryEdit& edit) {
            if (!parent.predefined && !edit.hasKey(parent.path))
                return false;
            created = !edit.hasKey(key.path) && edit.createKeyOfClass(key.path, className);
            return created;
        });
        if (LONG result = changed(outcome, ERROR_SUCCESS))
            return result;
        if (created)
            disposition = REG_CREATED_NEW_KEY;
        else if (LONG result = view(key, true))
            return result;
    }
    if (lpdwDisposition)
        *lpdwDisposition = disposition;
    *phkResult = newHandle(std::move(key));
    return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      FILETIME* lpftLastWriteTime)
{
    hKey = canonicalKey(hKey);
    if (lpClass && !lpcchClass)
        return ERROR_INVALID_PARAMETER;
    RootKey root;
    OpenKey* key = nullptr;
    if (LONG result = reading(hKey, KEY_QUERY_VALUE, root, key))
        return result;
    return withContents(*key, [&](const KeyContents& contents) {
        return queryInfoKey(contents, lpClass, lpcchClass, lpcSubKeys, lpcbMaxSubKeyLen, lpcbMaxClassLen, lpcValues,
                            lpcbMaxValueNameLen, lpcbMaxValueLen, lpcbSecurityDescriptor, lpftLastWriteTime);
    });
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                   LPBYTE lpData, LPDWORD lpcbData)
{
    hKey = canonicalKey(hKey);
    if (!lpValueName || !lpcchValueName)
        return ERROR_INVALID_PARAMETER;
    OpenKey* own = ownHandle(hKey);
    if (own && readsCurrent(*own, KEY_QUERY_VALUE))
        return enumFileValue(*own, dwIndex, lpValueName, lpcchValueName, lpType, lpData, lpcbData);
    return enumValueOfAnyKey(hKey, own, dwIndex, lpValueName, lpcchValueName, lpType, lpData, lpcbData);
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    hKey = canonicalKey(hKey);
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    OpenKey* own = ownHandle(hKey);
    if (own && readsCurrent(*own, KEY_QUERY_VALUE) && isLastEnumerated(*own, lpValueName))
        return copyLastValue(*own, lpType, lpData, lpcbData);
    return queryValueOfAnyKey(hKey, own, lpValueName, lpType, lpData, lpcbData);
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    hKey = canonicalKey(hKey);
    if (!lpData && cbData)
        return ERROR_INVALID_PARAMETER;
    RootKey root;
    OpenKey* key = nullptr;
    if (LONG result = resolve(hKey, root, key))
        return result;
    RegistryValue value;
    if (LONG result = valueToSet(key->access, key->path, lpValueName, dwType, lpData, cbData, value))
        return result;
    if (key->readOnly)
        return ERROR_ACCESS_DENIED;
    if (key->isVolatile) {
        const auto* stored = key->volatiles->find(key->path);
        if (!stored)
            return ERROR_KEY_DELETED;
        if (!holdsAlready(valueIn(stored->values, value.name), value))
            key->volatiles->setValue(key->path, std::move(value), RegistryTime::now());
        return ERROR_SUCCESS;
    }

    // Looked at as the source holds the key now, under its lock: a value of the same type and bytes
    // is left alone, so that nothing is written and no key stamped.
    const std::u16string path = key->path;
    const bool predefined = key->predefined;
    LONG missing = ERROR_SUCCESS;
    RegistrySource::Outcome outcome = key->source->update({ path }, [&](machine::RegistryEdit& edit) {
        if (!edit.hasKey(path)) {
            if (!predefined) {
                missing = ERROR_KEY_DELETED;
                return false;
            }
            edit.createKey(path);
        } else if (const std::optional<RegistryValue> stored = edit.value(path, value.name);
                   stored && holdsAlready(RegistryValueView{ stored->name, stored->type, stored->data }, value)) {
            return false;
        }
        return edit.setValue(path, std::move(value));
    });
    return changed(outcome, missing);
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName)
{
    hKey = canonicalKey(hKey);
    RootKey root;
    OpenKey* key = nullptr;
    if (LONG result = resolve(hKey, root, key))
        return result;
    std::u16string name;
    if (LONG result = valueToDelete(key->access, lpValueName, name))
        return result;
    if (key->readOnly)
        return ERROR_ACCESS_DENIED;
    if (key->isVolatile) {
        if (!key->volatiles->find(key->path))
            return ERROR_KEY_DELETED;
        return key->volatiles->deleteValue(key->path, name, RegistryTime::now()) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    }
    // A source may make the removal in this process at once and write it when the handle closes,
    // so that the removals of one run cost one rewrite of the file. What could refuse the write
    // (a malformed file, no write access) refuses the removal now.
    RegistrySource::Removal removal;
    RegistrySource::Outcome outcome = key->source->removeValue(key->path, name, removal, current(*key) ? key->file.get() : nullptr,
                                                               &key->key);
    if (!outcome.ok())
        return codeOf(outcome);
    if (!removal.removed)
        return !key->predefined && !removal.keyFound ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
    if (!removal.waits)
        return ERROR_SUCCESS;
    if (root)
        return codeOf(key->source->flush()); // a predefined key is never closed
    key->deferred = true;
    return ERROR_SUCCESS;
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey)
{
    hKey = canonicalKey(hKey);
    if (!lpSubKey)
        return ERROR_INVALID_PARAMETER;
    RootKey root;
    OpenKey* key = nullptr;
    if (LONG result = resolve(hKey, root, key))
        return result;
    std::u16string path;
    if (LONG result = subkeyPath(key->path, lpSubKey, path))
        return result;
    if (key->predefined && path == key->path)
        return ERROR_ACCESS_DENIED;
    if (key->readOnly)
        return ERROR_ACCESS_DENIED;
    if (VolatileKeys* volatileKeys = key->volatiles) {
        if (key->isVolatile && !volatileKeys->find(key->path))
            return ERROR_KEY_DELETED;
        switch (volatileKeys->remove(path)) {
        case VolatileKeys::DeleteResult::Deleted: return ERROR_SUCCESS;
        case VolatileKeys::DeleteResult::HasSubkeys: return ERROR_ACCESS_DENIED;
        case VolatileKeys::DeleteResult::Missing: break;
        }
        if (volatileKeys->hasSubkeys(path))
            return ERROR_ACCESS_DENIED; // a key of the file with volatile subkeys
        if (key->isVolatile)
            return ERROR_FILE_NOT_FOUND; // below a volatile key every key is volatile
    }
    const std::u16string keyPath = key->path;
    const bool predefined = key->predefined;
    LONG refused = ERROR_SUCCESS;
    RegistrySource::Outcome outcome = key->source->update(keysOfChange(*key, path), [&](machine::RegistryEdit& edit) {
        if (!predefined && !edit.hasKey(keyPath))
            refused = ERROR_KEY_DELETED;
        else if (!edit.hasKey(path))
            refused = ERROR_FILE_NOT_FOUND;
        else if (!edit.subkeys(path).empty() || !edit.deleteKey(path))
            refused = ERROR_ACCESS_DENIED; // only a key without subkeys goes, and never a registry's root
        return refused == ERROR_SUCCESS;
    });
    return changed(outcome, refused);
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                   LPDWORD lpcchClass, FILETIME* lpftLastWriteTime)
{
    hKey = canonicalKey(hKey);
    if (!lpName || !lpcchName)
        return ERROR_INVALID_PARAMETER;
    RootKey root;
    OpenKey* key = nullptr;
    if (LONG result = reading(hKey, KEY_ENUMERATE_SUB_KEYS, root, key))
        return result;
    return withContents(*key, [&](const KeyContents& contents) {
        return enumKey(contents, dwIndex, lpName, lpcchName, lpClass, lpcchClass, lpftLastWriteTime);
    });
}

LONG RegCloseKey(HKEY hKey)
{
    hKey = canonicalKey(hKey);
    if (isPredefined(hKey))
        return ERROR_SUCCESS;
    OpenKey* key = openKeys().find(hKey);
    if (!key)
        return ERROR_INVALID_HANDLE;
    RegistrySource* source = key->deferred ? key->source : nullptr;
    openKeys().remove(hKey);
    return source ? codeOf(source->flush()) : ERROR_SUCCESS;
}
