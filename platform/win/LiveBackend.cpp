#include "win/LiveBackend.h"

#include "machine/live/LiveRegistry.h"
#include "machine/root/MachineRoot.h"
#include "machine/registry/RegistryStore.h"
#include "machine/registry/RegistryText.h"
#include "machine/live/WineServer.h"

#include <map>
#include <memory>

namespace win_registry {

namespace {

using machine::LiveRegistry;
using machine::RegeditChange;
namespace text = machine::registry_text;

LONG codeOf(LiveRegistry::Status status)
{
    switch (status) {
    case LiveRegistry::Status::Ok: return ERROR_SUCCESS;
    case LiveRegistry::Status::NotFound: return ERROR_FILE_NOT_FOUND;
    case LiveRegistry::Status::Refused:
    case LiveRegistry::Status::Failed: return ERROR_ACCESS_DENIED;
    }
    return ERROR_ACCESS_DENIED;
}

} // namespace

LiveBackend::LiveBackend(std::filesystem::path prefix, std::u16string root, std::filesystem::path file)
    : m_prefix(std::move(prefix))
    , m_root(std::move(root))
    , m_file(std::move(file))
{
}

std::u16string LiveBackend::fullPath(std::u16string_view path) const
{
    return path.empty() ? m_root : m_root + u'\\' + std::u16string(path);
}

LONG LiveBackend::readFile(std::u16string_view path, BackendKey& key) const
{
    machine::RegistryStore::Status status;
    std::shared_ptr<const machine::RegistryFile> file = machine::RegistryStore::forFile(m_file).load(status);
    if (!file)
        return status == machine::RegistryStore::Status::Missing ? ERROR_FILE_NOT_FOUND : ERROR_BADDB;
    machine::RegistryFile::Key found = file->key(path);
    if (found.presence() == machine::RegistryFile::Presence::Malformed)
        return ERROR_BADDB;
    if (!found.present() && !path.empty())
        return ERROR_FILE_NOT_FOUND;
    key = BackendKey{};
    key.values = file->values(path);
    key.subkeys = file->subkeys(path);
    machine::RegistryKeyInfo info = file->info(found);
    key.className = info.className;
    key.written = info.written.fileTime;
    return ERROR_SUCCESS;
}

LONG LiveBackend::read(std::u16string_view path, BackendKey& key)
{
    std::optional<LiveRegistry> live = m_failed ? std::nullopt : LiveRegistry::connect(m_prefix);
    if (!live)
        return readFile(path, key);
    LiveRegistry::Key read;
    LiveRegistry::Status status = live->read(fullPath(path), read);
    if (status == LiveRegistry::Status::Failed) {
        m_failed = true;
        return readFile(path, key);
    }
    if (status != LiveRegistry::Status::Ok)
        return codeOf(status);
    // The server's tool hands out neither classes nor times.
    key = BackendKey{};
    key.values = std::move(read.values);
    key.subkeys = std::move(read.subkeys);
    return ERROR_SUCCESS;
}

bool LiveBackend::writable(std::u16string_view)
{
    return !m_failed && LiveRegistry::connect(m_prefix).has_value();
}

LONG LiveBackend::createKey(std::u16string_view path, bool& created)
{
    created = false;
    std::optional<LiveRegistry> live = LiveRegistry::connect(m_prefix);
    if (!live || m_failed)
        return ERROR_ACCESS_DENIED;
    LONG result = codeOf(live->apply({{RegeditChange::Kind::CreateKey, fullPath(path), {}}}));
    created = result == ERROR_SUCCESS;
    return result;
}

LONG LiveBackend::setValue(std::u16string_view path, machine::RegistryValue value)
{
    std::optional<LiveRegistry> live = LiveRegistry::connect(m_prefix);
    if (!live || m_failed)
        return ERROR_ACCESS_DENIED;
    return codeOf(live->apply({{RegeditChange::Kind::SetValue, fullPath(path), std::move(value)}}));
}

LONG LiveBackend::deleteValue(std::u16string_view path, std::u16string_view name)
{
    std::optional<LiveRegistry> live = LiveRegistry::connect(m_prefix);
    if (!live || m_failed)
        return ERROR_ACCESS_DENIED;
    // What is there now decides; the import would pass over a value that is not.
    LiveRegistry::Key read;
    if (LONG result = codeOf(live->read(fullPath(path), read)))
        return result;
    for (const machine::RegistryValue& value : read.values)
        if (text::equalFolded(value.name, name))
            return codeOf(live->apply({{RegeditChange::Kind::DeleteValue, fullPath(path), {value.name, 0, {}}}}));
    return ERROR_FILE_NOT_FOUND;
}

LONG LiveBackend::deleteKey(std::u16string_view path)
{
    std::optional<LiveRegistry> live = LiveRegistry::connect(m_prefix);
    if (!live || m_failed)
        return ERROR_ACCESS_DENIED;
    LiveRegistry::Key read;
    if (LONG result = codeOf(live->read(fullPath(path), read)))
        return result;
    if (!read.subkeys.empty())
        return ERROR_ACCESS_DENIED;
    return codeOf(live->apply({{RegeditChange::Kind::DeleteKey, fullPath(path), {}}}));
}

std::optional<BackendRoot> liveBackendRoot(const machine::MachineRoot& root, HKEY predefined)
{
    if (predefined == HKEY_USERS || !machine::WineServer::loader(root.folder()))
        return std::nullopt;
    struct Backends {
        LiveBackend machine, user;
    };
    // One pair per machine, kept for the process: handles hold their backend.
    static std::map<std::filesystem::path, std::unique_ptr<Backends>> all;
    auto& slot = all[root.folder()];
    if (!slot)
        slot.reset(new Backends{LiveBackend(root.folder(), u"HKEY_LOCAL_MACHINE", root.systemRegistryFile()),
                                LiveBackend(root.folder(), u"HKEY_CURRENT_USER", root.userRegistryFile())});
    if (predefined == HKEY_CURRENT_USER)
        return BackendRoot{&slot->user, u""};
    return BackendRoot{&slot->machine, predefined == HKEY_CLASSES_ROOT ? u"Software\\Classes" : u""};
}

} // namespace win_registry
