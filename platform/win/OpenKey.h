#pragma once

// The open keys of the registry functions: what a handle holds over the source that serves its
// root, how a handle is found, brought up to date and given its rights, and the checks that a
// listing's calls make inline. Private to platform/win.

#include "machine/registry/RegistryFile.h"
#include "machine/registry/RegistrySource.h"
#include "machine/registry/RegistryTypes.h"
#include "win/KeyCalls.h"
#include "win/KeyHandles.h"
#include "win/Registry.h"
#include "win/RegistryAnsi.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace machine {
class VolatileKeys;
}

namespace win_registry {

// A key as a handle holds it, over the source that serves its root (the machine's text file, a
// running server, a hive). The handle keeps the file its source last handed out for it: the source
// is looked at when a key is opened and before a change, and in between the handle follows this
// process's own changes only (the source's count tells it when), so that a listing costs one look
// at the source, not one per call.
struct OpenKey {
    machine::RegistrySource* source = nullptr;
    machine::VolatileKeys* volatiles = nullptr; // the source's, where it keeps any
    std::u16string path;
    REGSAM access = 0;
    bool predefined = false;  // a root that exists even where the source has no key for it
    bool readOnly = false;    // below a root through which nothing may be changed
    bool machineKey = false;  // in HKEY_LOCAL_MACHINE's registry, which has a 32-bit view
    bool classesRoot = false; // below HKEY_CLASSES_ROOT, which marks its handles
    bool deferred = false;    // removals made through this handle are written when it closes
    bool isVolatile = false;  // one of the source's volatile keys, which the file never holds

    std::shared_ptr<const machine::RegistryFile> file;
    machine::RegistryFile::Key key;
    std::uint64_t seen = 0; // the source's count when `file` was handed out
    // The value last enumerated, as the file keeps it in UTF-8, so that the queries of the name
    // just handed out (its size, then its data) find it at once; valid while lastFile is `file`
    // with lastEdits.
    machine::RegistryValueUtf8 last;
    const machine::RegistryFile* lastFile = nullptr;
    std::uint64_t lastEdits = 0;
};

// The entry `resolve` fills for a predefined key, made only then: most calls name an open handle,
// and an entry on the stack would be cleared in each of them.
using RootKey = std::unique_ptr<OpenKey>;

// Made before any code runs, so that the calls find it without a check.
extern constinit KeyHandles<OpenKey> g_openKeys;

inline KeyHandles<OpenKey>& openKeys()
{
    return g_openKeys;
}

// The code a source's outcome stands for.
LONG codeOf(const machine::RegistrySource::Outcome& outcome);
// The predefined keys served here.
bool isPredefined(HKEY key);
// The key a handle stands for: an open handle's own entry, or `root` filled for a predefined key.
LONG resolve(HKEY key, RootKey& root, OpenKey*& out);

// Whether a handle of a lasting key already views its source's latest file with its key in it:
// what view() finds on all but the first call of a run, checked without a call.
inline bool current(const OpenKey& key)
{
    const machine::RegistryFile* file = key.file.get();
    return file && key.seen == key.source->generation() && file->valid(key.key) && !key.isVolatile
        && key.key.presence() == machine::RegistryFile::Presence::Present;
}

// Brings the handle's file up to date: from the disk when `fresh`, else this process's latest.
LONG view(OpenKey& key, bool fresh);
// Whether changes may be made at the handle's key now; asked only where one is to be made, as a
// source may have to look at its files or its server to tell.
bool writable(OpenKey& key);
// The rights a handle gets for `desired`; write rights only where the key may be changed.
LONG grantFor(REGSAM desired, OpenKey& key);
// A handle of the table for `key`, with the classes root's mark where it lies below that root.
HKEY newHandle(OpenKey key);
// The key lpSubKey names below hKey, looked up in its source as it is now; the key need not exist
// yet. `access` chooses the registry view.
LONG locateSubkey(HKEY hKey, LPCSTR lpSubKey, REGSAM access, OpenKey& parent, OpenKey& key);

// A handle of the table, found without a look at the predefined keys.
inline OpenKey* ownHandle(HKEY key)
{
    return openKeys().find(key);
}

// The key hKey stands for, up to date for a call that reads through the `right` it needs.
// `own` is ownHandle(hKey), where the caller has it.
LONG reading(HKEY hKey, REGSAM right, RootKey& root, OpenKey*& key, OpenKey* own = nullptr);

// Whether an open handle may read through `right` and already views its source's latest file
// with its lasting key in it: the common case of a listing's calls, which then need nothing more.
inline bool readsCurrent(const OpenKey& key, REGSAM right)
{
    return (key.access & right) && current(key);
}

// Enumeration of a key of the file, which keeps the value handed out for the queries that follow.
inline LONG enumFileValue(OpenKey& key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD type, LPBYTE data, LPDWORD size)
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
    const machine::RegistryValueView& value = key.last.value;
    if (!machine::isTextType(value.type))
        return copyValue(value.type, value.data, value.data.size(), type, data, size);
    return copyText(value.type, key.last.text, type, data, size);
}

} // namespace win_registry
