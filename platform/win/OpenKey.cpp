#include "win/OpenKey.h"

#include "machine/live/MachineRegistry.h"
#include "machine/registry/VolatileKeys.h"
#include "machine/root/MachineRoot.h"

namespace win_registry {

using machine::MachineRegistry;
using machine::RegistryFile;
using machine::RegistrySource;

constinit KeyHandles<OpenKey> g_openKeys;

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

namespace {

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

} // namespace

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

// The key hKey stands for, up to date for a call that reads through the `right` it needs.
// `own` is ownHandle(hKey), where the caller has it.
LONG reading(HKEY hKey, REGSAM right, RootKey& root, OpenKey*& key, OpenKey* own)
{
    if (own)
        key = own;
    else if (LONG result = resolve(hKey, root, key))
        return result;
    if (!(key->access & right))
        return ERROR_ACCESS_DENIED;
    return current(*key) ? ERROR_SUCCESS : view(*key, false);
}

} // namespace win_registry
