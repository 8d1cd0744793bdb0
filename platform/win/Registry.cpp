#include "win/Registry.h"

#include "machine/MachineRoot.h"
#include "machine/RegistryStore.h"
#include "machine/RegistryText.h"
#include "machine/RegistryTypes.h"
#include "machine/RemovalJournal.h"
#include "win/BackendKeys.h"
#include "win/FileApi.h"
#include "win/RegistryAnsi.h"

#include <cstring>
#include <vector>

namespace {

using machine::RegistryFile;
using machine::RegistryStore;
using machine::RegistryTime;
using machine::RegistryValue;
using machine::RegistryValueView;
namespace text = machine::registry_text;
using namespace win_registry;

// A key as a handle holds it. The handle keeps the file it last read: the disk is looked at when a
// key is opened and before a change, and in between the handle follows this process's own changes
// only, so that a listing costs one look at the disk, not one per call.
struct OpenKey {
    RegistryStore* store = nullptr;
    std::u16string path;
    REGSAM access = 0;
    bool predefined = false; // a root that exists even where the file has no section for it
    bool deferred = false;   // deletions made through this handle are written when it closes

    std::shared_ptr<const RegistryFile> file;
    RegistryFile::Key key;
    // The value last enumerated, so that the query of the name just handed out finds it at once.
    std::string lastName;
    std::size_t lastPosition = 0;
    const RegistryFile* lastFile = nullptr;
    std::uint64_t lastEdits = 0;
};

// The open handles: a slot each, its value the slot's place and a count of its uses, so that a
// closed handle stays invalid while finding an open one costs no search. The values lie above
// 2^32, apart from the predefined keys and from the other backends' handles.
class HandleTable {
public:
    HKEY add(OpenKey key)
    {
        std::size_t slot;
        if (!m_free.empty()) {
            slot = m_free.back();
            m_free.pop_back();
        } else {
            slot = m_slots.size();
            m_slots.emplace_back();
        }
        Slot& s = m_slots[slot];
        ++s.generation;
        s.open = true;
        s.key = std::move(key);
        return reinterpret_cast<HKEY>((static_cast<std::uintptr_t>(s.generation) << 32) | (slot << 2));
    }
    OpenKey* find(HKEY handle)
    {
        const auto value = reinterpret_cast<std::uintptr_t>(handle);
        const std::size_t slot = (value & 0xFFFFFFFFu) >> 2;
        if ((value & 3) || slot >= m_slots.size())
            return nullptr;
        Slot& s = m_slots[slot];
        return s.open && s.generation == (value >> 32) ? &s.key : nullptr;
    }
    void remove(HKEY handle)
    {
        const std::size_t slot = (reinterpret_cast<std::uintptr_t>(handle) & 0xFFFFFFFFu) >> 2;
        m_slots[slot].open = false;
        m_slots[slot].key = OpenKey{};
        m_free.push_back(slot);
    }

private:
    struct Slot {
        std::uintptr_t generation = 0; // from 1 on
        bool open = false;
        OpenKey key;
    };
    std::vector<Slot> m_slots;
    std::vector<std::size_t> m_free;
};

HandleTable& openKeys()
{
    static HandleTable keys;
    return keys;
}

LONG codeOf(RegistryStore::Status status)
{
    switch (status) {
    case RegistryStore::Status::Ok: return ERROR_SUCCESS;
    case RegistryStore::Status::Missing: return ERROR_FILE_NOT_FOUND;
    case RegistryStore::Status::BadFile: return ERROR_BADDB;
    case RegistryStore::Status::AccessDenied: return ERROR_ACCESS_DENIED;
    case RegistryStore::Status::WriteFailed: return ERROR_REGISTRY_IO_FAILED;
    }
    return ERROR_REGISTRY_IO_FAILED;
}

// The predefined keys served here.
bool isPredefined(HKEY key)
{
    return key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER;
}

// Where a predefined key leads: the store of its file and its path there. Every handle opened
// below it keeps that store, so a root of another file (or another backend) is a case here.
LONG predefinedKey(HKEY key, OpenKey& out)
{
    const machine::MachineRoot* root = machine::MachineRoot::current();
    if (!root)
        return ERROR_FILE_NOT_FOUND;
    if (key == HKEY_CURRENT_USER) {
        // The user's file, relative to the user's own key as Wine writes it.
        if (!root->ensureUserRegistry())
            return ERROR_ACCESS_DENIED;
        out.store = &RegistryStore::forFile(root->userRegistryFile());
    } else {
        out.store = &RegistryStore::forFile(root->systemRegistryFile());
    }
    out.path = key == HKEY_CLASSES_ROOT ? u"Software\\Classes" : u"";
    out.access = KEY_ALL_ACCESS;
    out.predefined = true;
    return ERROR_SUCCESS;
}

// The key a handle stands for: an open handle's own entry, or `root` filled for a predefined key.
LONG resolve(HKEY key, OpenKey& root, OpenKey*& out)
{
    if (isPredefined(key)) {
        out = &root;
        return predefinedKey(key, root);
    }
    out = openKeys().find(key);
    return out ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Brings the handle's file up to date: from the disk when `fromDisk`, else this process's latest.
LONG view(OpenKey& key, bool fromDisk)
{
    if (fromDisk || !key.file || key.file.get() != key.store->currentFile() || !key.file->valid(key.key)) {
        RegistryStore::Status status = RegistryStore::Status::Ok;
        std::shared_ptr<const RegistryFile> file = fromDisk ? nullptr : key.store->current();
        if (!file)
            file = key.store->load(status);
        if (!file)
            return codeOf(status);
        if (file != key.file || !file->valid(key.key)) {
            key.file = std::move(file);
            key.key = key.file->key(key.path);
        }
    }
    switch (key.key.presence()) {
    case RegistryFile::Presence::Present: return ERROR_SUCCESS;
    case RegistryFile::Presence::Malformed: return ERROR_BADDB;
    case RegistryFile::Presence::Missing: return key.predefined ? ERROR_SUCCESS : ERROR_KEY_DELETED;
    }
    return ERROR_BADDB;
}

// The rights a handle gets for `desired`; write rights only where the file may be written.
LONG grant(REGSAM desired, RegistryStore& store, REGSAM& granted)
{
    return win_registry::grant(desired, [&] { return store.writable(); }, granted);
}

HKEY newHandle(OpenKey key)
{
    key.deferred = false;
    key.lastFile = nullptr;
    return openKeys().add(std::move(key));
}

// Only the machine key of a 64-bit machine has a 32-bit view of its own.
std::u16string viewedPath(const OpenKey& key, REGSAM access)
{
    const machine::MachineRoot* root = machine::MachineRoot::current();
    if (!(access & KEY_WOW64_32KEY) || !root || key.store->file() != root->systemRegistryFile() || !root->is64Bit())
        return key.path;
    return wow64Path(key.path, access);
}

// The key lpSubKey names below hKey, looked up in the file as it is on disk now; the key need not
// exist yet. `access` chooses the registry view.
LONG locateSubkey(HKEY hKey, LPCSTR lpSubKey, REGSAM access, OpenKey& parent, OpenKey& key)
{
    OpenKey root;
    OpenKey* found = nullptr;
    if (LONG result = resolve(hKey, root, found))
        return result;
    parent = *found;
    if (LONG result = view(parent, true))
        return result;
    key = parent;
    if (LONG result = subkeyPath(parent.path, lpSubKey, key.path))
        return result;
    key.path = viewedPath(key, access);
    key.predefined = parent.predefined && key.path == parent.path;
    key.key = key.file->key(key.path);
    return ERROR_SUCCESS;
}

} // namespace

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    hKey = canonicalKey(hKey);
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    if (hKey == HKEY_CLASSES_ROOT) {
        // The classes root takes a path from its top and hands out itself for no path.
        while (lpSubKey && *lpSubKey == '\\')
            ++lpSubKey;
        if (!lpSubKey || !*lpSubKey) {
            *phkResult = HKEY_CLASSES_ROOT;
            return ERROR_SUCCESS;
        }
    }
    if (backend_keys::holds(hKey))
        return backend_keys::openKey(hKey, lpSubKey, samDesired, phkResult);
    OpenKey parent, key;
    LONG located = locateSubkey(hKey, lpSubKey, samDesired, parent, key);
    if (located == ERROR_INVALID_HANDLE)
        return located; // no key to open from: the caller's variable is left as it was
    *phkResult = nullptr;
    if (located)
        return located;
    if (key.key.presence() == RegistryFile::Presence::Malformed)
        return ERROR_BADDB;
    if (!key.predefined && !key.key.present())
        return ERROR_FILE_NOT_FOUND;
    if (LONG result = grant(samDesired, *key.store, key.access))
        return result;
    *phkResult = newHandle(std::move(key));
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR lpClass, DWORD, REGSAM samDesired,
                     SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition)
{
    hKey = canonicalKey(hKey);
    if (backend_keys::holds(hKey))
        return backend_keys::createKey(hKey, lpSubKey, samDesired, phkResult, lpdwDisposition);
    if (!phkResult || !lpSubKey)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    OpenKey parent, key;
    if (LONG result = locateSubkey(hKey, lpSubKey, samDesired, parent, key))
        return result;
    if (key.key.presence() == RegistryFile::Presence::Malformed)
        return ERROR_BADDB;
    if (LONG result = grant(samDesired, *key.store, key.access))
        return result;

    DWORD disposition = REG_OPENED_EXISTING_KEY;
    if (!key.predefined && !key.key.present()) {
        // As on Windows, the parent handle's rights do not govern making a key below it.
        if (!key.store->writable())
            return ERROR_ACCESS_DENIED;
        std::u16string className = lpClass ? text::toUtf16(lpClass) : std::u16string();
        bool created = false;
        auto status = key.store->update([&](RegistryFile& f) {
            if (!parent.predefined && !f.hasKey(parent.path))
                return false;
            created = f.createKey(key.path, className, RegistryTime::now()) == RegistryFile::CreateResult::Created;
            return created;
        });
        if (status != RegistryStore::Status::Ok)
            return codeOf(status);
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
    if (backend_keys::holds(hKey))
        return backend_keys::queryInfoKey(hKey, lpClass, lpcchClass, lpcSubKeys, lpcbMaxSubKeyLen, lpcbMaxClassLen, lpcValues,
                                          lpcbMaxValueNameLen, lpcbMaxValueLen, lpcbSecurityDescriptor, lpftLastWriteTime);
    OpenKey root;
    OpenKey* key = nullptr;
    if (LONG result = resolve(hKey, root, key))
        return result;
    if (!(key->access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    if (LONG result = view(*key, false))
        return result;
    const RegistryFile& file = *key->file;
    machine::RegistryKeyInfo info = file.info(key->key);

    if (lpcchClass)
        if (LONG result = copyClass(text::toUtf8(info.className), lpClass, lpcchClass))
            return result;
    if (lpcSubKeys || lpcbMaxSubKeyLen || lpcbMaxClassLen) {
        if (!file.keysReadable())
            return ERROR_BADDB;
        DWORD maxName = 0, maxClass = 0;
        const std::vector<std::u16string> names = file.subkeys(key->path);
        for (const std::u16string& name : names) {
            maxName = std::max(maxName, nameLength(name));
            if (lpcbMaxClassLen)
                if (auto sub = file.keyInfo(join(key->path, name)))
                    maxClass = std::max(maxClass, nameLength(sub->className));
        }
        if (lpcSubKeys)
            *lpcSubKeys = static_cast<DWORD>(names.size());
        if (lpcbMaxSubKeyLen)
            *lpcbMaxSubKeyLen = maxName;
        if (lpcbMaxClassLen)
            *lpcbMaxClassLen = maxClass;
    }
    if (lpcValues)
        *lpcValues = static_cast<DWORD>(info.valueCount);
    if (lpcbMaxValueNameLen || lpcbMaxValueLen) {
        DWORD maxName = 0, maxData = 0;
        for (std::size_t i = 0; auto value = file.valueAt(key->key, i); ++i) {
            maxName = std::max(maxName, nameLength(value->name));
            if (lpcbMaxValueLen)
                maxData = std::max(maxData, dataLength(value->type, value->data));
        }
        if (lpcbMaxValueNameLen)
            *lpcbMaxValueNameLen = maxName;
        if (lpcbMaxValueLen)
            *lpcbMaxValueLen = maxData;
    }
    if (lpcbSecurityDescriptor)
        *lpcbSecurityDescriptor = 0;
    setFileTime(lpftLastWriteTime, info.written.fileTime);
    return ERROR_SUCCESS;
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                   LPBYTE lpData, LPDWORD lpcbData)
{
    hKey = canonicalKey(hKey);
    if (backend_keys::holds(hKey))
        return backend_keys::enumValue(hKey, dwIndex, lpValueName, lpcchValueName, lpType, lpData, lpcbData);
    if (!lpValueName || !lpcchValueName)
        return ERROR_INVALID_PARAMETER;
    OpenKey root;
    OpenKey* key = nullptr;
    if (LONG result = resolve(hKey, root, key))
        return result;
    if (!(key->access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    if (LONG result = view(*key, false))
        return result;
    auto value = key->file->valueAt(key->key, dwIndex);
    if (!value)
        return ERROR_NO_MORE_ITEMS;
    key->lastFile = nullptr;
    if (!nameToAnsi(value->name, key->lastName)) {
        if (*lpcchValueName)
            *lpValueName = '\0';
        return NoUnicodeTranslation;
    }
    if (LONG result = copyEnumValue(key->lastName, value->type, value->data, lpValueName, lpcchValueName, lpType, lpData,
                                    lpcbData))
        return result;
    key->lastFile = key->file.get();
    key->lastEdits = key->file->edits();
    key->lastPosition = dwIndex;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    hKey = canonicalKey(hKey);
    if (backend_keys::holds(hKey))
        return backend_keys::queryValue(hKey, lpValueName, lpType, lpData, lpcbData);
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    OpenKey root;
    OpenKey* key = nullptr;
    if (LONG result = resolve(hKey, root, key))
        return result;
    if (!(key->access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    if (LONG result = view(*key, false))
        return result;
    const RegistryFile& file = *key->file;
    std::optional<RegistryValueView> value;
    if (key->lastFile == &file && key->lastEdits == file.edits() && key->lastName == (lpValueName ? lpValueName : "")) {
        value = file.valueAt(key->key, key->lastPosition);
    } else {
        std::u16string name;
        if (nameFromAnsi(lpValueName, name))
            value = file.value(key->key, name);
    }
    if (!value) {
        if (lpcbData)
            *lpcbData = 0;
        return ERROR_FILE_NOT_FOUND;
    }
    return copyValue(value->type, value->data, lpType, lpData, lpcbData);
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    hKey = canonicalKey(hKey);
    if (backend_keys::holds(hKey))
        return backend_keys::setValue(hKey, lpValueName, dwType, lpData, cbData);
    if (!lpData && cbData)
        return ERROR_INVALID_PARAMETER;
    OpenKey root;
    OpenKey* key = nullptr;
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
        return ERROR_ACCESS_DENIED; // the machine's root holds no values
    value.type = dwType;
    value.data = storedData(dwType, lpData, cbData);

    // The same type and bytes already there: nothing to write, and no key stamped.
    LONG current = view(*key, true);
    if (current != ERROR_SUCCESS && current != ERROR_KEY_DELETED)
        return current;
    if (current == ERROR_SUCCESS)
        if (auto stored = key->file->value(key->key, value.name))
            if (stored->type == value.type && std::equal(stored->data.begin(), stored->data.end(), value.data.begin(), value.data.end()))
                return ERROR_SUCCESS;

    const std::u16string path = key->path;
    const bool predefined = key->predefined;
    LONG outcome = ERROR_SUCCESS;
    auto status = key->store->update([&](RegistryFile& f) {
        RegistryTime now = RegistryTime::now();
        if (!f.hasKey(path)) {
            if (!predefined) {
                outcome = ERROR_KEY_DELETED;
                return false;
            }
            f.createKey(path, u"", now);
        }
        return f.setValue(path, std::move(value), now);
    });
    return status == RegistryStore::Status::Ok ? outcome : codeOf(status);
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName)
{
    hKey = canonicalKey(hKey);
    if (backend_keys::holds(hKey))
        return backend_keys::deleteValue(hKey, lpValueName);
    OpenKey root;
    OpenKey* key = nullptr;
    if (LONG result = resolve(hKey, root, key))
        return result;
    if (!(key->access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    std::u16string name;
    if (!nameFromAnsi(lpValueName, name))
        return ERROR_FILE_NOT_FOUND;
    // The deletion is made in this process at once and written when the handle closes, so that
    // the deletions of one run cost one rewrite of the file. What could refuse the write (a
    // malformed file, no write access) refuses the deletion now.
    const std::u16string path = key->path;
    const bool predefined = key->predefined;
    machine::RemovalJournal::valueRemoving(key->store->file(), key->store->currentFile(), path, name);
    bool applied = false;
    auto status = key->store->defer(
        [path, predefined, name](RegistryFile& f) {
            return (predefined || f.hasKey(path)) && f.deleteValue(path, name, RegistryTime::now());
        },
        applied);
    if (status != RegistryStore::Status::Ok)
        return codeOf(status);
    if (!applied) {
        auto file = key->store->current();
        return !predefined && file && !file->hasKey(path) ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
    }
    if (key == &root)
        return codeOf(key->store->flush()); // a predefined key is never closed
    key->deferred = true;
    return ERROR_SUCCESS;
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey)
{
    hKey = canonicalKey(hKey);
    if (backend_keys::holds(hKey))
        return backend_keys::deleteKey(hKey, lpSubKey);
    if (!lpSubKey)
        return ERROR_INVALID_PARAMETER;
    OpenKey root;
    OpenKey* key = nullptr;
    if (LONG result = resolve(hKey, root, key))
        return result;
    std::u16string path;
    if (LONG result = subkeyPath(key->path, lpSubKey, path))
        return result;
    if (key->predefined && path == key->path)
        return ERROR_ACCESS_DENIED;
    const std::u16string keyPath = key->path;
    const bool predefined = key->predefined;
    LONG outcome = ERROR_SUCCESS;
    auto status = key->store->update([&](RegistryFile& f) {
        if (!predefined && !f.hasKey(keyPath)) {
            outcome = ERROR_KEY_DELETED;
            return false;
        }
        switch (f.deleteKey(path, RegistryTime::now())) {
        case RegistryFile::DeleteResult::Deleted: return true;
        case RegistryFile::DeleteResult::Missing: outcome = ERROR_FILE_NOT_FOUND; return false;
        case RegistryFile::DeleteResult::HasSubkeys: outcome = ERROR_ACCESS_DENIED; return false;
        }
        return false;
    });
    return status == RegistryStore::Status::Ok ? outcome : codeOf(status);
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                   LPDWORD lpcchClass, FILETIME* lpftLastWriteTime)
{
    hKey = canonicalKey(hKey);
    if (backend_keys::holds(hKey))
        return backend_keys::enumKey(hKey, dwIndex, lpName, lpcchName, lpClass, lpcchClass, lpftLastWriteTime);
    if (!lpName || !lpcchName)
        return ERROR_INVALID_PARAMETER;
    OpenKey root;
    OpenKey* key = nullptr;
    if (LONG result = resolve(hKey, root, key))
        return result;
    if (!(key->access & KEY_ENUMERATE_SUB_KEYS))
        return ERROR_ACCESS_DENIED;
    if (LONG result = view(*key, false))
        return result;
    const RegistryFile& file = *key->file;
    if (!file.keysReadable())
        return ERROR_BADDB;
    std::optional<std::u16string> name = file.subkey(key->path, dwIndex);
    if (!name)
        return ERROR_NO_MORE_ITEMS;
    const std::u16string path = join(key->path, *name);
    RegistryFile::Key sub = file.key(path);
    if (sub.presence() == RegistryFile::Presence::Malformed)
        return ERROR_BADDB;
    machine::RegistryKeyInfo info = file.info(sub);
    std::string ansiName;
    if (!nameToAnsi(*name, ansiName))
        return NoUnicodeTranslation;
    std::string className = text::toUtf8(info.className);
    if (lpClass && lpcchClass && className.size() >= *lpcchClass)
        return ERROR_MORE_DATA;
    if (LONG result = copyName(ansiName, lpName, lpcchName))
        return result;
    if (lpClass && lpcchClass)
        copyName(className, lpClass, lpcchClass);
    setFileTime(lpftLastWriteTime, info.written.fileTime);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey)
{
    hKey = canonicalKey(hKey);
    if (backend_keys::holds(hKey))
        return backend_keys::closeKey(hKey);
    if (isPredefined(hKey))
        return ERROR_SUCCESS;
    OpenKey* key = openKeys().find(hKey);
    if (!key)
        return ERROR_INVALID_HANDLE;
    RegistryStore* store = key->deferred ? key->store : nullptr;
    openKeys().remove(hKey);
    return store ? codeOf(store->flush()) : ERROR_SUCCESS;
}
