#include "win/Registry.h"

#include "machine/MachineRoot.h"
#include "machine/RegistryStore.h"
#include "machine/RegistryText.h"
#include "machine/RegistryTypes.h"
#include "machine/RemovalJournal.h"
#include "win/FileApi.h"

#include <cstring>
#include <unordered_map>

namespace {

using machine::RegistryFile;
using machine::RegistryStore;
using machine::RegistryTime;
using machine::RegistryValue;
namespace text = machine::registry_text;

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

constexpr LONG BadPathname = 161; // ERROR_BAD_PATHNAME

constexpr REGSAM WriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | rights::Delete | rights::WriteDac | rights::WriteOwner;

struct OpenKey {
    RegistryStore* store = nullptr;
    std::u16string path;
    REGSAM access = 0;
    bool predefined = false; // a root that exists even where the file has no section for it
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
    return key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT;
}

// Where a predefined key leads: the store of its file and its path there. Every handle opened
// below it keeps that store, so a root of another file (or another backend) is a case here.
LONG predefinedKey(HKEY key, OpenKey& out)
{
    const machine::MachineRoot* root = machine::MachineRoot::current();
    if (!root)
        return ERROR_FILE_NOT_FOUND;
    out.store = &RegistryStore::forFile(root->systemRegistryFile());
    out.path = key == HKEY_CLASSES_ROOT ? u"Software\\Classes" : u"";
    out.access = KEY_ALL_ACCESS;
    out.predefined = true;
    return ERROR_SUCCESS;
}

LONG resolve(HKEY key, OpenKey& out)
{
    if (isPredefined(key))
        return predefinedKey(key, out);
    auto it = openKeys().find(reinterpret_cast<std::uintptr_t>(key));
    if (it == openKeys().end())
        return ERROR_INVALID_HANDLE;
    out = it->second;
    return ERROR_SUCCESS;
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

LONG load(const OpenKey& key, std::shared_ptr<const RegistryFile>& file)
{
    RegistryStore::Status status;
    file = key.store->load(status);
    if (!file)
        return codeOf(status);
    if (!key.predefined && !file->hasKey(key.path))
        return ERROR_KEY_DELETED;
    return ERROR_SUCCESS;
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

HKEY newHandle(const OpenKey& key)
{
    std::uintptr_t value = g_nextHandle;
    g_nextHandle += 4;
    openKeys().emplace(value, key);
    return reinterpret_cast<HKEY>(value);
}

// The data as an A function hands it out: texts converted from UTF-16 to the ANSI code page.
std::string ansiData(const RegistryValue& value)
{
    if (!machine::isTextType(value.type))
        return std::string(value.data.begin(), value.data.end());
    std::u16string units(value.data.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(value.data[2 * i] | (value.data[2 * i + 1] << 8));
    return text::toUtf8(units);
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

LONG copyData(const std::string& data, LPBYTE buffer, LPDWORD size)
{
    if (!size)
        return buffer ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD available = *size;
    *size = static_cast<DWORD>(data.size());
    if (!buffer)
        return ERROR_SUCCESS;
    if (data.size() > available)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, data.data(), data.size());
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

// The key lpSubKey names below hKey, and the file as it is now; the key need not exist yet.
LONG locateSubkey(HKEY hKey, LPCSTR lpSubKey, OpenKey& parent, OpenKey& key, std::shared_ptr<const RegistryFile>& file)
{
    if (LONG result = resolve(hKey, parent))
        return result;
    key = parent;
    if (LONG result = subkeyPath(parent.path, lpSubKey, key.path))
        return result;
    if (LONG result = load(parent, file))
        return result;
    key.predefined = parent.predefined && key.path == parent.path;
    return ERROR_SUCCESS;
}

} // namespace

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    OpenKey parent, key;
    std::shared_ptr<const RegistryFile> file;
    if (LONG result = locateSubkey(hKey, lpSubKey, parent, key, file))
        return result;
    if (!key.predefined && !file->hasKey(key.path))
        return ERROR_FILE_NOT_FOUND;
    if (LONG result = grant(samDesired, *key.store, key.access))
        return result;
    *phkResult = newHandle(key);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR lpClass, DWORD, REGSAM samDesired,
                     SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition)
{
    if (!phkResult || !lpSubKey)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    OpenKey parent, key;
    std::shared_ptr<const RegistryFile> file;
    if (LONG result = locateSubkey(hKey, lpSubKey, parent, key, file))
        return result;
    if (LONG result = grant(samDesired, *key.store, key.access))
        return result;

    DWORD disposition = REG_OPENED_EXISTING_KEY;
    if (!key.predefined && !file->hasKey(key.path)) {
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
        else if (LONG result = load(key, file))
            return result == ERROR_KEY_DELETED ? ERROR_KEY_DELETED : result;
    }
    if (lpdwDisposition)
        *lpdwDisposition = disposition;
    *phkResult = newHandle(key);
    return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      FILETIME* lpftLastWriteTime)
{
    OpenKey key;
    if (LONG result = resolve(hKey, key))
        return result;
    if (!(key.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    std::shared_ptr<const RegistryFile> file;
    if (LONG result = load(key, file))
        return result;
    machine::RegistryKeyInfo info = file->keyInfo(key.path).value_or(machine::RegistryKeyInfo{});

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
    if (lpcSubKeys)
        *lpcSubKeys = static_cast<DWORD>(info.subkeyCount);
    if (lpcbMaxSubKeyLen || lpcbMaxClassLen) {
        DWORD maxName = 0, maxClass = 0;
        for (const std::u16string& name : file->subkeys(key.path)) {
            maxName = std::max(maxName, static_cast<DWORD>(text::toUtf8(name).size()));
            if (lpcbMaxClassLen)
                if (auto sub = file->keyInfo(join(key.path, name)))
                    maxClass = std::max(maxClass, static_cast<DWORD>(text::toUtf8(sub->className).size()));
        }
        if (lpcbMaxSubKeyLen)
            *lpcbMaxSubKeyLen = maxName;
        if (lpcbMaxClassLen)
            *lpcbMaxClassLen = maxClass;
    }
    auto values = file->values(key.path);
    if (lpcValues)
        *lpcValues = static_cast<DWORD>(values.size());
    if (lpcbMaxValueNameLen || lpcbMaxValueLen) {
        DWORD maxName = 0, maxData = 0;
        for (const RegistryValue& value : values) {
            maxName = std::max(maxName, static_cast<DWORD>(text::toUtf8(value.name).size()));
            if (lpcbMaxValueLen)
                maxData = std::max(maxData, static_cast<DWORD>(ansiData(value).size()));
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
    OpenKey key;
    if (LONG result = resolve(hKey, key))
        return result;
    if (!(key.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    std::shared_ptr<const RegistryFile> file;
    if (LONG result = load(key, file))
        return result;
    auto values = file->values(key.path);
    if (dwIndex >= values.size())
        return ERROR_NO_MORE_ITEMS;
    const RegistryValue& value = values[dwIndex];
    if (LONG result = copyName(text::toUtf8(value.name), lpValueName, lpcchValueName))
        return result;
    if (lpType)
        *lpType = value.type;
    if (!lpData && !lpcbData)
        return ERROR_SUCCESS;
    return copyData(ansiData(value), lpData, lpcbData);
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    OpenKey key;
    if (LONG result = resolve(hKey, key))
        return result;
    if (!(key.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    std::shared_ptr<const RegistryFile> file;
    if (LONG result = load(key, file))
        return result;
    const RegistryValue* value = file->value(key.path, text::toUtf16(lpValueName ? lpValueName : ""));
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    if (lpType)
        *lpType = value->type;
    return copyData(ansiData(*value), lpData, lpcbData);
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    if (!lpData && cbData)
        return ERROR_INVALID_PARAMETER;
    OpenKey key;
    if (LONG result = resolve(hKey, key))
        return result;
    if (!(key.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    RegistryValue value;
    value.name = text::toUtf16(lpValueName ? lpValueName : "");
    if (value.name.size() > MAX_VALUE_NAME_LENGTH)
        return ERROR_INVALID_PARAMETER;
    if (key.path.empty())
        return ERROR_ACCESS_DENIED; // the machine's root holds no values
    value.type = dwType;
    value.data = storedData(dwType, lpData, cbData);
    LONG outcome = ERROR_SUCCESS;
    auto status = key.store->update([&](RegistryFile& f) {
        RegistryTime now = RegistryTime::now();
        if (!f.hasKey(key.path)) {
            if (!key.predefined) {
                outcome = ERROR_KEY_DELETED;
                return false;
            }
            f.createKey(key.path, u"", now);
        }
        return f.setValue(key.path, std::move(value), now);
    });
    return status == RegistryStore::Status::Ok ? outcome : codeOf(status);
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName)
{
    OpenKey key;
    if (LONG result = resolve(hKey, key))
        return result;
    if (!(key.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    std::u16string name = text::toUtf16(lpValueName ? lpValueName : "");
    LONG outcome = ERROR_SUCCESS;
    auto status = key.store->update([&](RegistryFile& f) {
        machine::RemovalJournal::valueRemoving(key.store->file(), f, key.path, name);
        if (!key.predefined && !f.hasKey(key.path))
            outcome = ERROR_KEY_DELETED;
        else if (!f.deleteValue(key.path, name, RegistryTime::now()))
            outcome = ERROR_FILE_NOT_FOUND;
        return outcome == ERROR_SUCCESS;
    });
    return status == RegistryStore::Status::Ok ? outcome : codeOf(status);
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey)
{
    if (!lpSubKey)
        return ERROR_INVALID_PARAMETER;
    OpenKey key;
    if (LONG result = resolve(hKey, key))
        return result;
    std::u16string path;
    if (LONG result = subkeyPath(key.path, lpSubKey, path))
        return result;
    if (key.predefined && path == key.path)
        return ERROR_ACCESS_DENIED;
    LONG outcome = ERROR_SUCCESS;
    auto status = key.store->update([&](RegistryFile& f) {
        if (!key.predefined && !f.hasKey(key.path)) {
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
    OpenKey key;
    if (LONG result = resolve(hKey, key))
        return result;
    if (!(key.access & KEY_ENUMERATE_SUB_KEYS))
        return ERROR_ACCESS_DENIED;
    std::shared_ptr<const RegistryFile> file;
    if (LONG result = load(key, file))
        return result;
    std::optional<std::u16string> name = file->subkey(key.path, dwIndex);
    if (!name)
        return ERROR_NO_MORE_ITEMS;
    auto info = file->keyInfo(join(key.path, *name)).value_or(machine::RegistryKeyInfo{});
    std::string className = text::toUtf8(info.className);
    if (lpClass && lpcchClass && className.size() >= *lpcchClass)
        return ERROR_MORE_DATA;
    if (LONG result = copyName(text::toUtf8(*name), lpName, lpcchName))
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
    return openKeys().erase(reinterpret_cast<std::uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
