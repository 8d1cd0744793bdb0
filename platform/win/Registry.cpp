#include "win/Registry.h"

#include "machine/MachineRoot.h"
#include "machine/RegistryStore.h"
#include "machine/RegistryText.h"
#include "machine/RegistryTypes.h"
#include "machine/RemovalJournal.h"
#include "win/FileApi.h"
#include "win/RegistryLive.h"

#include <cstring>
#include <unordered_map>

namespace {

using machine::RegistryFile;
using machine::RegistryStore;
using machine::RegistryTime;
using machine::RegistryValue;
using machine::RegistryValueView;
namespace text = machine::registry_text;
namespace live = win::detail::live;

// Each function first offers the call to the live backend (a running Wine server's registry),
// which takes its own handles and the predefined keys while it can reach that server.
#define SERVE_LIVE(call)                                                                           \
    if (LONG served = live::call; served != live::NotServed)                                       \
        return served

// Standard and generic rights, as access masks carry them.
namespace rights {
constexpr DWORD Delete = 0x00010000;
constexpr DWORD WriteDac = 0x00040000;
constexpr DWORD WriteOwner = 0x00080000;
constexpr DWORD MaximumAllowed = 0x02000000;
constexpr DWORD GenericAll = 0x10000000;
constexpr DWORD GenericExecute = 0x20000000;
constexpr DWORD GenericWrite = 0x40000000;
constexpr DWORD GenericRead = 0x80000000;
} // namespace rights

constexpr LONG BadPathname = 161;           // ERROR_BAD_PATHNAME
constexpr LONG NoUnicodeTranslation = 1113; // ERROR_NO_UNICODE_TRANSLATION

constexpr REGSAM WriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | rights::Delete | rights::WriteDac | rights::WriteOwner;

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

std::unordered_map<std::uintptr_t, OpenKey>& openKeys()
{
    static std::unordered_map<std::uintptr_t, OpenKey> keys;
    return keys;
}

// Handles are never reused, so a closed one stays invalid.
std::uintptr_t g_nextHandle = 0x1000;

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
    auto it = openKeys().find(reinterpret_cast<std::uintptr_t>(key));
    if (it == openKeys().end())
        return ERROR_INVALID_HANDLE;
    out = &it->second;
    return ERROR_SUCCESS;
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

// A subkey text as a path below `base`: empty components are skipped, a leading backslash is
// not allowed.
LONG subkeyPath(const std::u16string& base, LPCSTR subKey, std::u16string& path)
{
    path = base;
    if (!subKey || !*subKey)
        return ERROR_SUCCESS;
    if (*subKey == '\\')
        return BadPathname;
    std::u16string relative = text::toUtf16(subKey);
    for (std::size_t start = 0; start < relative.size();) {
        std::size_t stop = std::min(relative.find(u'\\', start), relative.size());
        if (stop - start > MAX_KEY_NAME_LENGTH)
            return ERROR_INVALID_PARAMETER;
        if (stop > start) {
            if (!path.empty())
                path += u'\\';
            path.append(relative, start, stop - start);
        }
        start = stop + 1;
    }
    return ERROR_SUCCESS;
}

// A value name of an A function as the registry holds it. Text that is not well-formed UTF-8
// names no value exactly, so it must not reach the one its replacement characters would name.
bool nameFromAnsi(LPCSTR name, std::u16string& out)
{
    std::string_view bytes = name ? name : "";
    if (!text::isValidUtf8(bytes))
        return false;
    out = text::toUtf16(bytes);
    return true;
}

// A name as the A functions hand it out. A NUL or a lone surrogate has no exact form there: the
// text handed out would name another value (the name up to its NUL, or U+FFFD).
bool nameToAnsi(std::u16string_view name, std::string& out)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        char16_t c = name[i];
        if (c == 0)
            return false;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            return false;
    }
    text::assignUtf8(out, name);
    return true;
}

// The rights a handle gets for `desired`; write rights only where the file may be written.
LONG grant(REGSAM desired, RegistryStore& store, REGSAM& granted)
{
    granted = desired & ~(rights::GenericRead | rights::GenericWrite | rights::GenericExecute | rights::GenericAll | rights::MaximumAllowed
                          | KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    if (desired & (rights::GenericRead | rights::GenericExecute))
        granted |= KEY_READ;
    if (desired & rights::GenericWrite)
        granted |= KEY_WRITE;
    if (desired & rights::GenericAll)
        granted |= KEY_ALL_ACCESS;
    bool writable = ((granted & WriteRights) || (desired & rights::MaximumAllowed)) && store.writable();
    if (desired & rights::MaximumAllowed)
        granted |= writable ? KEY_ALL_ACCESS : KEY_READ;
    if ((granted & WriteRights) && !writable)
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

HKEY newHandle(OpenKey key)
{
    std::uintptr_t value = g_nextHandle;
    g_nextHandle += 4;
    key.deferred = false;
    key.lastFile = nullptr;
    openKeys().emplace(value, std::move(key));
    return reinterpret_cast<HKEY>(value);
}

// The data as an A function hands it out: texts converted from UTF-16 to the ANSI code page.
std::size_t ansiSize(const RegistryValueView& value)
{
    return machine::isTextType(value.type) ? text::utf8SizeOfData(value.data) : value.data.size();
}

void writeAnsi(const RegistryValueView& value, LPBYTE out)
{
    if (machine::isTextType(value.type))
        text::writeUtf8OfData(value.data, reinterpret_cast<char*>(out));
    else
        std::memcpy(out, value.data.data(), value.data.size());
}

std::vector<std::uint8_t> storedData(DWORD type, const BYTE* data, DWORD size)
{
    if (!machine::isTextType(type))
        return std::vector<std::uint8_t>(data, data + size);
    std::u16string units = text::toUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<std::uint8_t> out;
    out.reserve(units.size() * 2);
    for (char16_t c : units) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

// Copies a name with its NUL where it fits; `length` is in characters without the NUL.
LONG copyName(const std::string& name, LPSTR buffer, LPDWORD length)
{
    if (name.size() >= *length)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
    *length = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

LONG copyData(const RegistryValueView& value, LPBYTE buffer, LPDWORD size)
{
    if (!size)
        return buffer ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD available = *size;
    std::size_t needed = ansiSize(value);
    *size = static_cast<DWORD>(needed);
    if (!buffer)
        return ERROR_SUCCESS;
    if (needed > available)
        return ERROR_MORE_DATA;
    writeAnsi(value, buffer);
    return ERROR_SUCCESS;
}

void setFileTime(FILETIME* out, std::uint64_t time)
{
    if (!out)
        return;
    out->dwLowDateTime = static_cast<DWORD>(time & 0xFFFFFFFFu);
    out->dwHighDateTime = static_cast<DWORD>(time >> 32);
}

std::u16string join(const std::u16string& path, const std::u16string& name)
{
    return path.empty() ? name : path + u'\\' + name;
}

// The 32-bit view of a 64-bit machine keeps its own Software under Software\Wow6432Node, as Wine
// and Windows do; other keys, and a path already in that view, are shared.
std::u16string viewedPath(const OpenKey& key, REGSAM access)
{
    if (!(access & KEY_WOW64_32KEY) || (access & KEY_WOW64_64KEY))
        return key.path;
    const machine::MachineRoot* root = machine::MachineRoot::current();
    if (!root || key.store->file() != root->systemRegistryFile() || !root->is64Bit())
        return key.path;
    return live::thirtyTwoBitPath(key.path);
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
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    SERVE_LIVE(openKey(hKey, lpSubKey, samDesired, phkResult));
    OpenKey parent, key;
    if (LONG result = locateSubkey(hKey, lpSubKey, samDesired, parent, key))
        return result;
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
    if (!phkResult || !lpSubKey)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    SERVE_LIVE(createKey(hKey, lpSubKey, samDesired, phkResult, lpdwDisposition));
    OpenKey parent, key;
    if (LONG result = locateSubkey(hKey, lpSubKey, samDesired, parent, key))
        return result;
    if (key.key.presence() == RegistryFile::Presence::Malformed)
        return ERROR_BADDB;
    if (LONG result = grant(samDesired, *key.store, key.access))
        return result;

    DWORD disposition = REG_OPENED_EXISTING_KEY;
    if (!key.predefined && !key.key.present()) {
        if (!(parent.access & KEY_CREATE_SUB_KEY) || !key.store->writable())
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
    SERVE_LIVE(queryInfoKey(hKey, lpcchClass, lpClass, lpcSubKeys, lpcbMaxSubKeyLen, lpcbMaxClassLen, lpcValues,
                            lpcbMaxValueNameLen, lpcbMaxValueLen, lpcbSecurityDescriptor, lpftLastWriteTime));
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

    if (lpcchClass) {
        std::string className = text::toUtf8(info.className);
        if (lpClass) {
            if (LONG result = copyName(className, lpClass, lpcchClass)) {
                *lpcchClass = static_cast<DWORD>(className.size());
                return result;
            }
        }
        *lpcchClass = static_cast<DWORD>(className.size());
    }
    if (lpcSubKeys || lpcbMaxSubKeyLen || lpcbMaxClassLen) {
        if (!file.keysReadable())
            return ERROR_BADDB;
        DWORD maxName = 0, maxClass = 0;
        const std::vector<std::u16string> names = file.subkeys(key->path);
        for (const std::u16string& name : names) {
            maxName = std::max(maxName, static_cast<DWORD>(text::toUtf8(name).size()));
            if (lpcbMaxClassLen)
                if (auto sub = file.keyInfo(join(key->path, name)))
                    maxClass = std::max(maxClass, static_cast<DWORD>(text::toUtf8(sub->className).size()));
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
            maxName = std::max(maxName, static_cast<DWORD>(text::toUtf8(value->name).size()));
            if (lpcbMaxValueLen)
                maxData = std::max(maxData, static_cast<DWORD>(ansiSize(*value)));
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
    if (!lpValueName || !lpcchValueName)
        return ERROR_INVALID_PARAMETER;
    SERVE_LIVE(enumValue(hKey, dwIndex, lpValueName, lpcchValueName, lpType, lpData, lpcbData));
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
    if (LONG result = copyName(key->lastName, lpValueName, lpcchValueName))
        return result;
    key->lastFile = key->file.get();
    key->lastEdits = key->file->edits();
    key->lastPosition = dwIndex;
    if (lpType)
        *lpType = value->type;
    if (!lpData && !lpcbData)
        return ERROR_SUCCESS;
    return copyData(*value, lpData, lpcbData);
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    SERVE_LIVE(queryValue(hKey, lpValueName, lpType, lpData, lpcbData));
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
        if (!nameFromAnsi(lpValueName, name))
            return ERROR_FILE_NOT_FOUND;
        value = file.value(key->key, name);
    }
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    if (lpType)
        *lpType = value->type;
    return copyData(*value, lpData, lpcbData);
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    if (!lpData && cbData)
        return ERROR_INVALID_PARAMETER;
    SERVE_LIVE(setValue(hKey, lpValueName, dwType, lpData, cbData));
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
    SERVE_LIVE(deleteValue(hKey, lpValueName));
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
    if (!lpSubKey)
        return ERROR_INVALID_PARAMETER;
    SERVE_LIVE(deleteKey(hKey, lpSubKey));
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
    if (!lpName || !lpcchName)
        return ERROR_INVALID_PARAMETER;
    SERVE_LIVE(enumKey(hKey, dwIndex, lpName, lpcchName, lpClass, lpcchClass, lpftLastWriteTime));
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
    if (isPredefined(hKey))
        return ERROR_SUCCESS;
    SERVE_LIVE(closeKey(hKey));
    auto it = openKeys().find(reinterpret_cast<std::uintptr_t>(hKey));
    if (it == openKeys().end())
        return ERROR_INVALID_HANDLE;
    RegistryStore* store = it->second.deferred ? it->second.store : nullptr;
    openKeys().erase(it);
    return store ? codeOf(store->flush()) : ERROR_SUCCESS;
}
