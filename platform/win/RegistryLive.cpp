/*
 * Answers registry calls through a running Wine server by turning a handle into a full key path
 * and reading or changing that key as a whole. Each call but closeKey first asks served for the
 * key behind the handle; a null there becomes NotServed. Opening or creating a key reads it once
 * and stores the result with a new handle, and later queries and listings work from that stored
 * copy. Changes go out one at a time and drop the copy held by the handle they came through. The
 * handle table and the handle counter are the state the calls share.
 */
#include "win/RegistryLive.h"

#include "machine/LiveRegistry.h"
#include "machine/MachineRoot.h"
#include "machine/RegistryText.h"
#include "machine/RegistryTypes.h"
#include "machine/WineServer.h"
#include "win/FileApi.h"

#include <cstring>
#include <memory>
#include <unordered_map>

namespace win::detail::live {

namespace {

using machine::LiveRegistry;
using machine::RegeditChange;
using machine::RegistryValue;
namespace text = machine::registry_text;

// What subkeyPath returns for a subkey that begins with a backslash.
constexpr LONG BadPathname = 161;
// The top four access bits, the generic rights, which granted widens to full key access.
constexpr DWORD GenericRights = 0xF0000000u;
constexpr DWORD MaximumAllowed = 0x02000000u;

// What a handle stands for. openKey and createKey copy the parent's entry and then change the
// path, the access and the snapshot, so the new handle inherits the registry connection and the
// 64-bit flag.
struct LiveKey {
    // Shared among the handles opened from one another, so closing a parent leaves the connection
    // alive for its children.
    std::shared_ptr<const LiveRegistry> registry;
    std::u16string path; // full: "HKEY_LOCAL_MACHINE\Software\..."
    REGSAM access = KEY_ALL_ACCESS;
    // Set only on the temporary entry served fills for a predefined key and on local copies of it;
    // newHandle clears it. While set, a key the server does not have counts as empty instead of
    // missing.
    bool predefined = false;
    bool is64Bit = false;
    // What one export of the key gave; read again after a change made through this handle.
    std::optional<LiveRegistry::Key> snapshot;
};

// An unordered_map keeps its elements in place when others are added, so a pointer from served
// survives newHandle and ends only when closeKey erases that entry.
std::unordered_map<std::uintptr_t, LiveKey>& liveKeys()
{
    static std::unordered_map<std::uintptr_t, LiveKey> keys;
    return keys;
}

// Apart from the file backend's handles, and never reused.
std::uintptr_t g_nextHandle = 0x40000000;

// Predefined keys other than these three are not served here, so calls on them end in NotServed.
bool isPredefined(HKEY key)
{
    return key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER;
}

// The live registry of the machine now, where a server runs for it and its Wine is found.
std::shared_ptr<const LiveRegistry> reachable(bool& is64Bit)
{
    const machine::MachineRoot* root = machine::MachineRoot::current();
    // Checked before connecting, so that without a server the call ends early and the caller falls
    // back on NotServed.
    if (!root || !machine::WineServer::isRunning(root->folder()))
        return nullptr;
    std::optional<LiveRegistry> live = LiveRegistry::connect(root->folder());
    if (!live)
        return nullptr;
    // Written only on success; on the null returns the caller's flag keeps its old value.
    is64Bit = root->is64Bit();
    return std::make_shared<const LiveRegistry>(std::move(*live));
}

// The key a handle stands for; null where this backend does not serve it.
LiveKey* served(HKEY hKey, LiveKey& scratch)
{
    // An entry in the table is returned itself, so a snapshot taken through it lasts until the
    // next change. For a predefined key the caller's scratch is filled instead, which ends with
    // the call: each call on such a key connects and reads anew.
    if (auto it = liveKeys().find(reinterpret_cast<std::uintptr_t>(hKey)); it != liveKeys().end())
        return &it->second;
    if (!isPredefined(hKey))
        return nullptr;
    scratch.registry = reachable(scratch.is64Bit);
    if (!scratch.registry)
        return nullptr;
    // HKEY_CLASSES_ROOT is served as the machine-wide classes alone. Having the machine prefix, it
    // also takes part in the 32-bit redirection of subkeyPath.
    scratch.path = hKey == HKEY_CURRENT_USER ? u"HKEY_CURRENT_USER"
                 : hKey == HKEY_CLASSES_ROOT ? u"HKEY_LOCAL_MACHINE\\Software\\Classes"
                                             : u"HKEY_LOCAL_MACHINE";
    scratch.predefined = true;
    return &scratch;
}

// Refused and Failed look the same to a caller of this function. openKey and createKey test for
// Failed on their first read before coming here, because there it means NotServed.
LONG codeOf(LiveRegistry::Status status)
{
    switch (status) {
    case LiveRegistry::Status::Ok: return ERROR_SUCCESS;
    case LiveRegistry::Status::NotFound: return ERROR_FILE_NOT_FOUND;
    case LiveRegistry::Status::Refused:
    case LiveRegistry::Status::Failed: return ERROR_ACCESS_DENIED;
    }
    // Reached only by a value outside the enumeration.
    return ERROR_ACCESS_DENIED;
}

// The key's snapshot, read once. A key gone meanwhile is deleted, as for an open handle.
LONG snapshot(LiveKey& key, const LiveRegistry::Key*& out)
{
    // Keeping the first read makes indexes steady: enumValue and enumKey with 0, 1, 2 walk one
    // list even if the server's key changes in between.
    if (!key.snapshot) {
        LiveRegistry::Key read;
        LiveRegistry::Status status = key.registry->read(key.path, read);
        if (status == LiveRegistry::Status::NotFound)
            return key.predefined ? (key.snapshot.emplace(), ERROR_SUCCESS) : ERROR_KEY_DELETED;
        if (status != LiveRegistry::Status::Ok)
            return codeOf(status);
        key.snapshot = std::move(read);
    }
    // Points into the key itself, so it must not be used after key.snapshot is reset or the handle
    // is closed.
    out = &*key.snapshot;
    return ERROR_SUCCESS;
}

// Names are compared folded, and the first match wins. The result points into the given key.
const RegistryValue* find(const LiveRegistry::Key& key, std::u16string_view name)
{
    for (const RegistryValue& value : key.values)
        if (text::equalFolded(value.name, name))
            return &value;
    return nullptr;
}

// The path lpSubKey names below `base`, in the view `access` asks for.
LONG subkeyPath(const LiveKey& base, LPCSTR subKey, REGSAM access, std::u16string& path)
{
    // Starts from the parent's full path; a null or empty subkey leaves it there, so the call then
    // means the parent key itself.
    path = base.path;
    if (subKey && *subKey == '\\')
        return BadPathname;
    std::u16string relative = text::toUtf16(subKey ? subKey : "");
    for (std::size_t start = 0; start < relative.size();) {
        std::size_t stop = std::min(relative.find(u'\\', start), relative.size());
        // The limit holds for each part, in UTF-16 units, and not for the whole path.
        if (stop - start > MAX_KEY_NAME_LENGTH)
            return ERROR_INVALID_PARAMETER;
        if (stop > start)
            path += u'\\' + relative.substr(start, stop - start);
        start = stop + 1;
    }
    constexpr std::u16string_view Machine = u"HKEY_LOCAL_MACHINE\\";
    // Asking for both views gives the 64-bit one. The redirection works on the joined path, and a
    // path already under Wow6432Node stays as it is, so opening below a redirected handle does not
    // redirect twice. The bare HKEY_LOCAL_MACHINE has no backslash after it and is left alone.
    if ((access & KEY_WOW64_32KEY) && !(access & KEY_WOW64_64KEY) && base.is64Bit && path.starts_with(Machine))
        path = std::u16string(Machine) + thirtyTwoBitPath(std::u16string_view(path).substr(Machine.size()));
    return ERROR_SUCCESS;
}

// The view flags choose a path and are no rights, so they are dropped. KEY_QUERY_VALUE |
// KEY_WOW64_32KEY gives KEY_QUERY_VALUE, while a single generic right gives KEY_ALL_ACCESS.
REGSAM granted(REGSAM desired)
{
    REGSAM out = desired & ~(GenericRights | MaximumAllowed | KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    if (desired & (GenericRights | MaximumAllowed))
        out |= KEY_ALL_ACCESS;
    return out;
}

HKEY newHandle(LiveKey key)
{
    std::uintptr_t value = g_nextHandle;
    // The handles run 0x40000000, 0x40000004 and so on. The counter does not go back when a key is
    // closed, so a stale handle cannot reach a newer key.
    g_nextHandle += 4;
    // A handle from the table is an ordinary key, even when it was opened on a predefined key with
    // an empty subkey.
    key.predefined = false;
    liveKeys().emplace(value, std::move(key));
    return reinterpret_cast<HKEY>(value);
}

// Callers pass text in the ANSI form, while the registry holds it as UTF-16 with the low byte
// first: A becomes 41 00 and the euro sign, U+20AC, becomes AC 20. Other types are kept byte for
// byte.
std::vector<std::uint8_t> storedData(DWORD type, const BYTE* data, DWORD size)
{
    if (!machine::isTextType(type))
        return std::vector<std::uint8_t>(data, data + size);
    std::vector<std::uint8_t> out;
    for (char16_t c : text::toUtf16(std::string_view(reinterpret_cast<const char*>(data), size))) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

// The length counts the terminator on the way in and leaves it out on the way back: a name of 4
// bytes needs 5 and reports 4. With too little room neither the buffer nor the length is touched.
LONG copyName(std::u16string_view name, LPSTR buffer, LPDWORD length)
{
    std::string ansi = text::toUtf8(name);
    if (ansi.size() >= *length)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, ansi.data(), ansi.size() + 1);
    *length = static_cast<DWORD>(ansi.size());
    return ERROR_SUCCESS;
}

LONG copyData(const RegistryValue& value, LPBYTE buffer, LPDWORD size)
{
    // Without a size there is no telling how much fits, so a buffer alone is an error; with
    // neither, the caller only wanted to know that the value exists.
    if (!size)
        return buffer ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    const bool isText = machine::isTextType(value.type);
    // Text is measured as the UTF-8 the caller will get and not as the UTF-16 that is stored.
    const std::size_t needed = isText ? text::utf8SizeOfData(value.data) : value.data.size();
    // Saved before the size is overwritten with the need. With room for 8 and a need of 12, the
    // caller gets ERROR_MORE_DATA and 12, and can try again with the right buffer.
    const DWORD available = *size;
    *size = static_cast<DWORD>(needed);
    if (!buffer)
        return ERROR_SUCCESS;
    if (needed > available)
        return ERROR_MORE_DATA;
    if (isText)
        text::writeUtf8OfData(value.data, reinterpret_cast<char*>(buffer));
    else
        std::memcpy(buffer, value.data.data(), value.data.size());
    return ERROR_SUCCESS;
}

// One change through the server; the handle reads the key again when next listed.
LONG change(LiveKey& key, RegeditChange request)
{
    LiveRegistry::Status status = key.registry->apply({std::move(request)});
    // Dropped after a failed change too, so the next query shows what the server really has.
    // Snapshots of other handles on the same key are not touched.
    key.snapshot.reset();
    return codeOf(status);
}

} // namespace

// Software alone becomes Software\Wow6432Node, and Software\X becomes Software\Wow6432Node\X with
// the caller's spelling of Software kept.
std::u16string thirtyTwoBitPath(std::u16string_view path)
{
    constexpr std::u16string_view Software = u"Software";
    constexpr std::u16string_view Node = u"Wow6432Node";
    // The name must end after Software or go on with a backslash; otherwise a sibling such as
    // SoftwareX would be redirected as well.
    if (path.size() < Software.size() || !text::equalFolded(path.substr(0, Software.size()), Software)
        || (path.size() > Software.size() && path[Software.size()] != u'\\'))
        return std::u16string(path);
    // The min covers the path that is just Software: its length is 8, and skipping 9 would start
    // beyond the end and throw.
    std::u16string_view rest = path.substr(std::min(path.size(), Software.size() + 1));
    // The same boundary test as above: Wow6432NodeX is an ordinary key and is still redirected.
    if (rest.size() >= Node.size() && text::equalFolded(rest.substr(0, Node.size()), Node)
        && (rest.size() == Node.size() || rest[Node.size()] == u'\\'))
        return std::u16string(path);
    std::u16string out = std::u16string(path.substr(0, Software.size())) + u"\\" + std::u16string(Node);
    if (!rest.empty())
        out += u"\\" + std::u16string(rest);
    return out;
}

// The key is read before a handle is given out, so a missing key fails here and not at the first
// query. That read also becomes the new handle's snapshot.
LONG openKey(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, PHKEY phkResult)
{
    LiveKey scratch;
    LiveKey* parent = served(hKey, scratch);
    if (!parent)
        return NotServed;
    LiveKey key = *parent;
    if (LONG result = subkeyPath(*parent, lpSubKey, samDesired, key.path))
        return result;
    // The copy carries the parent's snapshot, which belongs to another path.
    key.snapshot.reset();
    // Only an open that stays on the predefined key keeps the tolerance for a missing key; any
    // subkey, or a redirected path, loses it.
    key.predefined = parent->predefined && key.path == parent->path;
    LiveRegistry::Key read;
    LiveRegistry::Status status = key.registry->read(key.path, read);
    // Where Wine could not be run, the file is read as it is, and not written.
    if (status == LiveRegistry::Status::Failed)
        return NotServed;
    if (status == LiveRegistry::Status::NotFound && key.predefined)
        read = {};
    else if (status != LiveRegistry::Status::Ok)
        return codeOf(status);
    key.snapshot = std::move(read);
    key.access = granted(samDesired);
    *phkResult = newHandle(std::move(key));
    return ERROR_SUCCESS;
}

// Opens the key where it exists and creates it otherwise, with the read deciding which. The output
// handle and disposition are written only on success.
LONG createKey(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, PHKEY phkResult, LPDWORD lpdwDisposition)
{
    LiveKey scratch;
    LiveKey* parent = served(hKey, scratch);
    if (!parent)
        return NotServed;
    LiveKey key = *parent;
    if (LONG result = subkeyPath(*parent, lpSubKey, samDesired, key.path))
        return result;
    key.snapshot.reset();
    key.predefined = parent->predefined && key.path == parent->path;
    LiveRegistry::Key read;
    LiveRegistry::Status status = key.registry->read(key.path, read);
    if (status == LiveRegistry::Status::Failed)
        return NotServed;
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    if (status == LiveRegistry::Status::NotFound && !key.predefined) {
        // The right to create is asked of the parent, and only when something has to be created;
        // an existing key opens without it.
        if (!(parent->access & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        if (LONG result = codeOf(key.registry->apply({{RegeditChange::Kind::CreateKey, key.path, {}}})))
            return result;
        disposition = REG_CREATED_NEW_KEY;
        // A key just created is taken as empty, without asking the server again.
        read = {};
    } else if (status != LiveRegistry::Status::Ok && status != LiveRegistry::Status::NotFound) {
        return codeOf(status);
    }
    key.snapshot = std::move(read);
    key.access = granted(samDesired);
    if (lpdwDisposition)
        *lpdwDisposition = disposition;
    *phkResult = newHandle(std::move(key));
    return ERROR_SUCCESS;
}

LONG queryInfoKey(HKEY hKey, LPDWORD lpcchClass, LPSTR lpClass, LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen,
                  LPDWORD lpcbMaxClassLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                  LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime)
{
    LiveKey scratch;
    LiveKey* key = served(hKey, scratch);
    if (!key)
        return NotServed;
    if (!(key->access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    const LiveRegistry::Key* read = nullptr;
    // All counts and maxima below come from this one snapshot, so they agree with a listing made
    // through the same table handle.
    if (LONG result = snapshot(*key, read))
        return result;
    // The server's tool hands out no classes and no times.
    if (lpcchClass) {
        if (lpClass && *lpcchClass)
            *lpClass = '\0';
        *lpcchClass = 0;
    }
    DWORD maxSubkey = 0, maxName = 0, maxData = 0;
    // Lengths are in UTF-8 bytes without a terminator, so a caller must add one before using them
    // as the buffer length for copyName.
    for (const std::u16string& name : read->subkeys)
        maxSubkey = std::max(maxSubkey, static_cast<DWORD>(text::toUtf8(name).size()));
    for (const RegistryValue& value : read->values) {
        maxName = std::max(maxName, static_cast<DWORD>(text::toUtf8(value.name).size()));
        DWORD size = 0;
        // A null buffer makes copyData only measure, giving the size a later query of this value
        // will need.
        copyData(value, nullptr, &size);
        maxData = std::max(maxData, size);
    }
    // Each result is optional: a null output pointer is skipped.
    for (auto [out, number] : {std::pair{lpcSubKeys, static_cast<DWORD>(read->subkeys.size())}, {lpcbMaxSubKeyLen, maxSubkey},
                               {lpcbMaxClassLen, DWORD(0)}, {lpcValues, static_cast<DWORD>(read->values.size())},
                               {lpcbMaxValueNameLen, maxName}, {lpcbMaxValueLen, maxData}, {lpcbSecurityDescriptor, DWORD(0)}})
        if (out)
            *out = number;
    if (lpftLastWriteTime)
        *lpftLastWriteTime = {};
    return ERROR_SUCCESS;
}

LONG enumValue(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpType, LPBYTE lpData,
               LPDWORD lpcbData)
{
    LiveKey scratch;
    LiveKey* key = served(hKey, scratch);
    if (!key)
        return NotServed;
    if (!(key->access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    const LiveRegistry::Key* read = nullptr;
    if (LONG result = snapshot(*key, read))
        return result;
    if (dwIndex >= read->values.size())
        return ERROR_NO_MORE_ITEMS;
    const RegistryValue& value = read->values[dwIndex];
    // The name goes out first and its length is replaced by the actual one. If the data then does
    // not fit, a retry must set the name length again, since that value leaves no room for the
    // terminator.
    if (LONG result = copyName(value.name, lpValueName, lpcchValueName))
        return result;
    if (lpType)
        *lpType = value.type;
    if (!lpData && !lpcbData)
        return ERROR_SUCCESS;
    return copyData(value, lpData, lpcbData);
}

LONG queryValue(HKEY hKey, LPCSTR lpValueName, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    LiveKey scratch;
    LiveKey* key = served(hKey, scratch);
    if (!key)
        return NotServed;
    if (!(key->access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    const LiveRegistry::Key* read = nullptr;
    if (LONG result = snapshot(*key, read))
        return result;
    // A null name and an empty one both mean the key's unnamed value.
    const RegistryValue* value = find(*read, text::toUtf16(lpValueName ? lpValueName : ""));
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    // The type is given even when the data turns out not to fit.
    if (lpType)
        *lpType = value->type;
    return copyData(*value, lpData, lpcbData);
}

LONG setValue(HKEY hKey, LPCSTR lpValueName, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    LiveKey scratch;
    LiveKey* key = served(hKey, scratch);
    if (!key)
        return NotServed;
    if (!(key->access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    RegistryValue value{text::toUtf16(lpValueName ? lpValueName : ""), dwType, storedData(dwType, lpData, cbData)};
    // Measured after conversion, in UTF-16 units, and before anything is sent to the server.
    if (value.name.size() > MAX_VALUE_NAME_LENGTH)
        return ERROR_INVALID_PARAMETER;
    return change(*key, {RegeditChange::Kind::SetValue, key->path, std::move(value)});
}

LONG deleteValue(HKEY hKey, LPCSTR lpValueName)
{
    LiveKey scratch;
    LiveKey* key = served(hKey, scratch);
    if (!key)
        return NotServed;
    if (!(key->access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    key->snapshot.reset(); // what is there now decides
    const LiveRegistry::Key* read = nullptr;
    if (LONG result = snapshot(*key, read))
        return result;
    const RegistryValue* value = find(*read, text::toUtf16(lpValueName ? lpValueName : ""));
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    // Sends the name as the key spells it, which can differ from the caller's in case. The request
    // is built before change drops the snapshot that value points into.
    return change(*key, {RegeditChange::Kind::DeleteValue, key->path, {value->name, 0, {}}});
}

// A null or empty subkey deletes the handle's own key. The handle stays in the table, and its next
// query finds the key gone and gives ERROR_KEY_DELETED.
LONG deleteKey(HKEY hKey, LPCSTR lpSubKey)
{
    LiveKey scratch;
    LiveKey* key = served(hKey, scratch);
    if (!key)
        return NotServed;
    LiveKey target = *key;
    // With no access flags the path is never moved to the 32-bit view here.
    if (LONG result = subkeyPath(*key, lpSubKey, 0, target.path))
        return result;
    if (target.path == key->path && key->predefined)
        return ERROR_ACCESS_DENIED;
    // Read fresh and not from a snapshot, since the test for subkeys has to rest on what the
    // server has now.
    LiveRegistry::Key read;
    if (LONG result = codeOf(key->registry->read(target.path, read)))
        return result;
    if (!read.subkeys.empty())
        return ERROR_ACCESS_DENIED;
    // Sent through the parent's entry and not the copy, so that the parent's list of subkeys is
    // read again.
    return change(*key, {RegeditChange::Kind::DeleteKey, target.path, {}});
}

LONG enumKey(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPSTR lpClass, LPDWORD lpcchClass,
             FILETIME* lpftLastWriteTime)
{
    LiveKey scratch;
    LiveKey* key = served(hKey, scratch);
    if (!key)
        return NotServed;
    if (!(key->access & KEY_ENUMERATE_SUB_KEYS))
        return ERROR_ACCESS_DENIED;
    const LiveRegistry::Key* read = nullptr;
    if (LONG result = snapshot(*key, read))
        return result;
    if (dwIndex >= read->subkeys.size())
        return ERROR_NO_MORE_ITEMS;
    // Index and buffer errors leave the class and time outputs untouched.
    if (LONG result = copyName(read->subkeys[dwIndex], lpName, lpcchName))
        return result;
    if (lpClass && lpcchClass && *lpcchClass) {
        *lpClass = '\0';
        *lpcchClass = 0;
    }
    if (lpftLastWriteTime)
        *lpftLastWriteTime = {};
    return ERROR_SUCCESS;
}

LONG closeKey(HKEY hKey)
{
    // Predefined keys are not in the table, so closing one gives NotServed. Erasing the entry also
    // gives up its share of the connection.
    return liveKeys().erase(reinterpret_cast<std::uintptr_t>(hKey)) ? ERROR_SUCCESS : NotServed;
}

} // namespace win::detail::live
