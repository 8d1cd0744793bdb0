#include "win/Registry.h"

#include "machine/live/MachineRegistry.h"
#include "machine/registry/KeyPath.h"
#include "machine/registry/RegistrySource.h"
#include "machine/registry/RegistryText.h"
#include "machine/registry/RegistryTypes.h"
#include "machine/registry/VolatileKeys.h"
#include "machine/root/MachineRoot.h"
#include "win/KeyCalls.h"
#include "win/KeyHandles.h"
#include "win/RegistryAnsi.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

using machine::MachineRegistry;
using machine::RegistryFile;
using machine::RegistrySource;
using machine::RegistryTime;
using machine::RegistryValue;
using machine::RegistryValueView;
using machine::VolatileKeys;
namespace text = machine::registry_text;
using namespace win_registry;

// A key as a handle holds it, over the source that serves its root (the machine's text file, a
// running server, a hive). The handle keeps the file its source last handed out for it: the source
// is looked at when a key is opened and before a change, and in between the handle follows this
// process's own changes only (the source's count tells it when), so that a listing costs one look
// at the source, not one per call.
struct OpenKey {
    RegistrySource* source = nullptr;
    VolatileKeys* volatiles = nullptr; // the source's, where it keeps any
    std::u16string path;
    REGSAM access = 0;
    bool predefined = false;  // a root that exists even where the source has no key for it
    bool readOnly = false;    // below a root through which nothing may be changed
    bool machineKey = false;  // in HKEY_LOCAL_MACHINE's registry, which has a 32-bit view
    bool classesRoot = false; // below HKEY_CLASSES_ROOT, which marks its handles
    bool deferred = false;    // removals made through this handle are written when it closes
    bool isVolatile = false;  // one of the source's volatile keys, which the file never holds

    std::shared_ptr<const RegistryFile> file;
    RegistryFile::Key key;
    std::uint64_t seen = 0; // the source's count when `file` was handed out
    // The value last enumerated, as the file keeps it in UTF-8, so that the queries of the name
    // just handed out (its size, then its data) find it at once; valid while lastFile is `file`
    // with lastEdits.
    machine::RegistryValueUtf8 last;
    const RegistryFile* lastFile = nullptr;
    std::uint64_t lastEdits = 0;
};

// The entry `resolve` fills for a predefined key, made only then: most calls name an open handle,
// and an entry on the stack would be cleared in each of them.
using RootKey = std::unique_ptr<OpenKey>;

// Made before any code runs, so that the calls find it without a check.
constinit KeyHandles<OpenKey> g_openKeys;

KeyHandles<OpenKey>& openKeys()
{
    return g_openKeys;
}

LONG codeOf(const RegistrySource::Outcome& outcome)
{
    using Status = RegistrySource::Status;
    switch (outcome.status) {
    case Status::Ok:
    case Status::Declined: return ERROR_SUCCESS;
    case Status::Missing: return ERROR_FILE_NOT_FOUND;
    case Status::BadFile: return ERROR_BADDB;
    case Status::Refused: return ERROR_ACCESS_DENIED;
    case Status::Failed: return ERROR_REGISTRY_IO_FAILED;
    }
    return ERROR_REGISTRY_IO_FAILED;
}

// The predefined keys served here.
bool isPredefined(HKEY key)
{
    return key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER;
}

// Where a predefined key leads for the current machine: the source of its registry and its path
// there. Every handle opened below it keeps that source.
LONG predefinedKey(HKEY key, OpenKey& out)
{
    const machine::MachineRoot* root = machine::MachineRoot::current();
    if (!root)
        return ERROR_FILE_NOT_FOUND;
    using Root = MachineRegistry::Root;
    const Root which = key == HKEY_CLASSES_ROOT ? Root::ClassesRoot : key == HKEY_CURRENT_USER ? Root::CurrentUser : Root::LocalMachine;
    MachineRegistry::Place place;
    if (LONG result = codeOf(MachineRegistry::place(*root, which, place)))
        return result;
    out.source = place.source;
    out.volatiles = place.source->volatileKeys();
    out.path = std::move(place.path);
    out.access = KEY_ALL_ACCESS;
    out.predefined = true;
    out.readOnly = place.readOnly;
    out.machineKey = place.machineKey;
    out.classesRoot = key == HKEY_CLASSES_ROOT;
    return ERROR_SUCCESS;
}

// The key a handle stands for: an open handle's own entry, or `root` filled for a predefined key.
LONG resolve(HKEY key, RootKey& root, OpenKey*& out)
{
    if (isPredefined(key)) {
        root = std::make_unique<OpenKey>();
        out = root.get();
        return predefinedKey(key, *out);
    }
    out = openKeys().find(key);
    return out ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Whether a handle of a lasting key already views its source's latest file with its key in it:
// what view() finds on all but the first call of a run, checked without a call.
inline bool current(const OpenKey& key)
{
    const RegistryFile* file = key.file.get();
    return file && key.seen == key.source->generation() && file->valid(key.key) && !key.isVolatile
        && key.key.presence() == RegistryFile::Presence::Present;
}

// Takes `file`, just handed out by the handle's source, as the handle's.
void take(OpenKey& key, std::shared_ptr<const RegistryFile> file)
{
    key.seen = key.source->generation();
    if (file != key.file || !file->valid(key.key)) {
        // A new file may be where the old one was freed: the value kept from it goes first.
        key.lastFile = nullptr;
        key.file = std::move(file);
        key.key = key.file->key(key.path);
    }
}

// Brings the handle's file up to date: from the disk when `fresh`, else this process's latest.
LONG view(OpenKey& key, bool fresh)
{
    if (fresh || !key.file || key.seen != key.source->generation() || !key.file->valid(key.key)) {
        RegistrySource::Outcome outcome;
        std::shared_ptr<const RegistryFile> file = key.source->keyFile(key.path, fresh, outcome);
        if (!file)
            return codeOf(outcome);
        take(key, std::move(file));
    }
    if (key.isVolatile)
        return key.volatiles->find(key.path) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
    switch (key.key.presence()) {
    case RegistryFile::Presence::Present: return ERROR_SUCCESS;
    case RegistryFile::Presence::Malformed: return ERROR_BADDB;
    case RegistryFile::Presence::Missing: return key.predefined ? ERROR_SUCCESS : ERROR_KEY_DELETED;
    }
    return ERROR_BADDB;
}

// Whether changes may be made at the handle's key now; asked only where one is to be made, as a
// source may have to look at its files or its server to tell.
bool writable(OpenKey& key)
{
    return !key.readOnly && key.source->writableAt(key.path);
}

// The rights a handle gets for `desired`; write rights only where the key may be changed.
LONG grantFor(REGSAM desired, OpenKey& key)
{
    return grant(desired, [&] { return writable(key); }, key.access);
}

HKEY newHandle(OpenKey key)
{
    key.deferred = false;
    key.lastFile = nullptr;
    const bool marked = key.classesRoot;
    return openKeys().add(std::move(key), marked);
}

// Only the machine key of a 64-bit machine has a 32-bit view of its own (asked only where that
// view is wanted, as telling the machine's kind costs a look at its file).
bool hasWow64View(const OpenKey& key, REGSAM access)
{
    if (!(access & KEY_WOW64_32KEY) || !key.machineKey)
        return false;
    const machine::MachineRoot* root = machine::MachineRoot::current();
    return root && root->is64Bit();
}

// Whether the key that holds the handle's key is there in the file just handed out for it.
LONG parentThere(const OpenKey& parent, const RegistryFile& file)
{
    if (parent.predefined)
        return ERROR_SUCCESS;
    if (parent.isVolatile)
        return parent.volatiles->find(parent.path) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
    // The parent's handle found it in that file already where the file is the one it views.
    const bool seen = parent.file.get() == &file && file.valid(parent.key);
    switch (seen ? parent.key.presence() : file.key(parent.path).presence()) {
    case RegistryFile::Presence::Present: return ERROR_SUCCESS;
    case RegistryFile::Presence::Malformed: return ERROR_BADDB;
    case RegistryFile::Presence::Missing: return ERROR_KEY_DELETED;
    }
    return ERROR_BADDB;
}

// The key lpSubKey names below hKey, looked up in its source as it is now; the key need not exist
// yet. `access` chooses the registry view.
LONG locateSubkey(HKEY hKey, LPCSTR lpSubKey, REGSAM access, OpenKey& parent, OpenKey& key)
{
    RootKey root;
    OpenKey* found = nullptr;
    if (LONG result = resolve(hKey, root, found))
        return result;
    parent = *found;
    key = parent;
    if (LONG result = subkeyPlace(parent.path, parent.predefined, lpSubKey, access, hasWow64View(parent, access), key.path,
                                  key.predefined))
        return result;
    RegistrySource::Outcome outcome;
    std::shared_ptr<const RegistryFile> file = key.source->keyFile(key.path, true, outcome);
    if (!file)
        return codeOf(outcome);
    if (LONG result = parentThere(parent, *file))
        return result;
    key.lastFile = nullptr;
    key.seen = key.source->generation();
    key.file = std::move(file);
    key.key = key.file->key(key.path);
    // A volatile key hides one that another process may have put in the file at its place since.
    key.isVolatile = key.volatiles && key.volatiles->find(key.path) != nullptr;
    return ERROR_SUCCESS;
}

// A handle of the table, found without a look at the predefined keys.
OpenKey* ownHandle(HKEY key)
{
    return openKeys().find(key);
}

// The key hKey stands for, up to date for a call that reads through the `right` it needs.
// `own` is ownHandle(hKey), where the caller has it.
LONG reading(HKEY hKey, REGSAM right, RootKey& root, OpenKey*& key, OpenKey* own = nullptr)
{
    if (own)
        key = own;
    else if (LONG result = resolve(hKey, root, key))
        return result;
    if (!(key->access & right))
        return ERROR_ACCESS_DENIED;
    return current(*key) ? ERROR_SUCCESS : view(*key, false);
}

// Whether an open handle may read through `right` and already views its source's latest file
// with its lasting key in it: the common case of a listing's calls, which then need nothing more.
inline bool readsCurrent(const OpenKey& key, REGSAM right)
{
    return (key.access & right) && current(key);
}

// Enumeration of a key of the file, which keeps the value handed out for the queries that follow.
LONG enumFileValue(OpenKey& key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD type, LPBYTE data, LPDWORD size)
{
    key.lastFile = nullptr;
    std::optional<machine::RegistryValueUtf8> value = key.file->valueUtf8At(key.key, index);
    if (LONG result = enumValue(value, name, nameLength, type, data, size))
        return result;
    key.last = *value;
    key.lastFile = key.file.get();
    key.lastEdits = key.file->edits();
    return ERROR_SUCCESS;
}

// Whether `name` names the value the up-to-date handle enumerated last.
inline bool isLastEnumerated(const OpenKey& key, LPCSTR name)
{
    if (key.lastFile != key.file.get() || key.lastEdits != key.file->edits())
        return false;
    const std::string_view last = key.last.name;
    if (!name)
        return last.empty();
    // The caller's name is read no further than its NUL.
    return std::strncmp(name, last.data(), last.size()) == 0 && name[last.size()] == '\0';
}

inline LONG copyLastValue(const OpenKey& key, LPDWORD type, LPBYTE data, LPDWORD size)
{
    const RegistryValueView& value = key.last.value;
    if (!machine::isTextType(value.type))
        return copyValue(value.type, value.data, value.data.size(), type, data, size);
    return copyText(value.type, key.last.text, type, data, size);
}

KeyContents::Summary summaryOf(const VolatileKeys::Key& key)
{
    return { key.className, key.written.fileTime, key.values.size() };
}

// A key of the file as the reading functions see it, with the volatile subkeys it has.
class FileContents final : public KeyContents {
public:
    explicit FileContents(const OpenKey& key)
        : m_file(*key.file), m_volatile(key.volatiles), m_key(key.key), m_path(key.path)
    {
    }

    Summary summary() const override
    {
        machine::RegistryKeyInfo info = m_file.info(m_key);
        return { std::move(info.className), info.written.fileTime, info.valueCount };
    }
    std::optional<RegistryValueView> valueAt(std::size_t position) const override { return m_file.valueAt(m_key, position); }
    std::optional<RegistryValueView> value(std::u16string_view name) const override { return m_file.value(m_key, name); }
    LONG subkeys(std::vector<std::u16string>& names) const override
    {
        if (!m_file.keysReadable())
            return ERROR_BADDB;
        names = m_file.subkeys(m_path);
        if (m_volatile)
            for (std::u16string& name : m_volatile->subkeys(m_path))
                if (std::none_of(names.begin(), names.end(), [&](const std::u16string& n) { return text::equalFolded(n, name); }))
                    names.push_back(std::move(name));
        return ERROR_SUCCESS;
    }
    LONG subkeyAt(std::size_t position, std::u16string& name) const override
    {
        if (!m_file.keysReadable())
            return ERROR_BADDB;
        std::optional<std::u16string> found;
        if (m_volatile && m_volatile->hasSubkeys(m_path)) {
            std::vector<std::u16string> names;
            subkeys(names);
            if (position < names.size())
                found = std::move(names[position]);
        } else {
            found = m_file.subkey(m_path, position);
        }
        if (!found)
            return ERROR_NO_MORE_ITEMS;
        name = std::move(*found);
        return ERROR_SUCCESS;
    }
    // A subkey of the file is looked up in any case: a malformed one is an error even where
    // nothing of it is taken.
    LONG subkeySummary(std::u16string_view name, Summary& out) const override
    {
        const std::u16string path = machine::keyJoin(m_path, name);
        if (const auto* sub = m_volatile ? m_volatile->find(path) : nullptr) {
            out = summaryOf(*sub);
            return ERROR_SUCCESS;
        }
        RegistryFile::Key sub = m_file.key(path);
        if (sub.presence() == RegistryFile::Presence::Malformed)
            return ERROR_BADDB;
        machine::RegistryKeyInfo info = m_file.info(sub);
        out = { std::move(info.className), info.written.fileTime, info.valueCount };
        return ERROR_SUCCESS;
    }
    std::u16string subkeyClass(std::u16string_view name) const override
    {
        const std::u16string path = machine::keyJoin(m_path, name);
        if (const auto* sub = m_volatile ? m_volatile->find(path) : nullptr)
            return sub->className;
        auto sub = m_file.keyInfo(path);
        return sub ? sub->className : std::u16string();
    }

private:
    const RegistryFile& m_file;
    const VolatileKeys* m_volatile;
    const RegistryFile::Key& m_key;
    const std::u16string& m_path;
};

// A volatile key as the reading functions see it; every subkey of it is volatile too.
class VolatileContents final : public KeyContents {
public:
    VolatileContents(const VolatileKeys& keys, const VolatileKeys::Key& key)
        : m_keys(keys), m_key(key)
    {
    }

    Summary summary() const override { return summaryOf(m_key); }
    std::optional<RegistryValueView> valueAt(std::size_t position) const override { return valueIn(m_key.values, position); }
    std::optional<RegistryValueView> value(std::u16string_view name) const override { return valueIn(m_key.values, name); }
    LONG subkeys(std::vector<std::u16string>& names) const override
    {
        names = m_keys.subkeys(m_key.path);
        return ERROR_SUCCESS;
    }
    LONG subkeyAt(std::size_t position, std::u16string& name) const override
    {
        std::vector<std::u16string> names = m_keys.subkeys(m_key.path);
        if (position >= names.size())
            return ERROR_NO_MORE_ITEMS;
        name = std::move(names[position]);
        return ERROR_SUCCESS;
    }
    LONG subkeySummary(std::u16string_view name, Summary& out) const override
    {
        const auto* sub = m_keys.find(machine::keyJoin(m_key.path, name));
        out = sub ? summaryOf(*sub) : Summary{};
        return ERROR_SUCCESS;
    }
    std::u16string subkeyClass(std::u16string_view name) const override
    {
        const auto* sub = m_keys.find(machine::keyJoin(m_key.path, name));
        return sub ? sub->className : std::u16string();
    }

private:
    const VolatileKeys& m_keys;
    const VolatileKeys::Key& m_key;
};

// Calls `use` with the face of the key an up-to-date handle stands for.
template<typename Use>
LONG withContents(const OpenKey& key, Use&& use)
{
    if (key.isVolatile)
        return use(VolatileContents(*key.volatiles, *key.volatiles->find(key.path)));
    return use(FileContents(key));
}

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
