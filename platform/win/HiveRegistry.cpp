#include "win/HiveRegistry.h"

#include "machine/hive/HiveStore.h"
#include "machine/registry/RegistryText.h"
#include "machine/journal/RemovalJournal.h"
#include "machine/root/WindowsInstallation.h"

namespace win_registry {

namespace {

namespace text = machine::registry_text;
using Status = machine::HiveStore::Status;

LONG codeOf(Status status)
{
    switch (status) {
    case Status::Ok: return ERROR_SUCCESS;
    case Status::Missing: return ERROR_FILE_NOT_FOUND;
    case Status::BadFile: return ERROR_BADDB;
    case Status::AccessDenied: return ERROR_ACCESS_DENIED;
    case Status::WriteFailed: return ERROR_REGISTRY_IO_FAILED;
    }
    return ERROR_REGISTRY_IO_FAILED;
}

} // namespace

HiveRegistry::HiveRegistry(const machine::WindowsInstallation& windows, Access access)
    : m_root(windows.root())
    , m_software(windows.softwareHive())
    , m_system(windows.systemHive())
    , m_hibernationFile(windows.hibernationFile())
    , m_access(access)
{
}

machine::HiveStore* HiveRegistry::hiveOf(std::u16string_view path, std::u16string& inside) const
{
    std::size_t slash = path.find(u'\\');
    std::u16string_view first = path.substr(0, slash);
    inside = slash == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(slash + 1));
    if (text::equalFolded(first, u"SOFTWARE"))
        return &machine::HiveStore::forFile(m_software, m_hibernationFile);
    if (m_system && text::equalFolded(first, u"SYSTEM"))
        return &machine::HiveStore::forFile(*m_system, m_hibernationFile);
    return nullptr;
}

LONG HiveRegistry::read(std::u16string_view path, BackendKey& key)
{
    key = BackendKey{};
    if (path.empty()) {
        key.subkeys.push_back(u"SOFTWARE");
        if (m_system)
            key.subkeys.push_back(u"SYSTEM");
        return ERROR_SUCCESS;
    }
    std::u16string inside;
    machine::HiveStore* store = hiveOf(path, inside);
    if (!store)
        return ERROR_FILE_NOT_FOUND;
    Status status;
    std::shared_ptr<const machine::Hive> hive = store->load(status);
    if (!hive)
        return codeOf(status);
    std::optional<machine::RegistryKeyInfo> info = hive->keyInfo(inside);
    if (!info)
        return ERROR_FILE_NOT_FOUND;
    key.className = info->className;
    key.written = info->written.fileTime;
    key.values = hive->values(inside);
    key.subkeys = hive->subkeys(inside);
    return ERROR_SUCCESS;
}

bool HiveRegistry::writable(std::u16string_view path)
{
    std::u16string inside;
    machine::HiveStore* store = m_access == Access::ReadWrite ? hiveOf(path, inside) : nullptr;
    return store && store->writable();
}

LONG HiveRegistry::change(std::u16string_view path, const std::function<LONG(machine::Hive&, const std::u16string&)>& edit)
{
    std::u16string inside;
    machine::HiveStore* store = m_access == Access::ReadWrite ? hiveOf(path, inside) : nullptr;
    if (!store)
        return ERROR_ACCESS_DENIED;
    LONG outcome = ERROR_SUCCESS;
    Status status = store->update([&](machine::Hive& hive) {
        outcome = edit(hive, inside);
        return outcome == ERROR_SUCCESS;
    });
    return status == Status::Ok ? outcome : codeOf(status);
}

LONG HiveRegistry::createKey(std::u16string_view path, bool& created)
{
    created = false;
    LONG result = change(path, [&](machine::Hive& hive, const std::u16string& inside) {
        switch (hive.createKey(inside)) {
        case machine::RegistryFile::CreateResult::Created: created = true; return ERROR_SUCCESS;
        case machine::RegistryFile::CreateResult::Existed: return ERROR_ALREADY_EXISTS; // nothing to write
        case machine::RegistryFile::CreateResult::Invalid: return ERROR_INVALID_PARAMETER;
        }
        return ERROR_INVALID_PARAMETER;
    });
    return result == ERROR_ALREADY_EXISTS ? ERROR_SUCCESS : result;
}

LONG HiveRegistry::setValue(std::u16string_view path, machine::RegistryValue value)
{
    return change(path, [&](machine::Hive& hive, const std::u16string& inside) {
        if (!hive.hasKey(inside))
            return ERROR_FILE_NOT_FOUND;
        return hive.setValue(inside, std::move(value)) ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
    });
}

LONG HiveRegistry::deleteValue(std::u16string_view path, std::u16string_view name)
{
    std::u16string ignored;
    machine::HiveStore* store = hiveOf(path, ignored);
    return change(path, [&](machine::Hive& hive, const std::u16string& inside) {
        // Kept first, as every removal of the Windows functions is, so that undo can take it back
        // to the place it held.
        const std::vector<machine::RegistryValue>& values = hive.values(inside);
        for (std::size_t i = 0; i < values.size(); ++i)
            if (text::equalFolded(values[i].name, name)) {
                machine::RemovalJournal::hiveValueRemoving(m_root, store->file(), inside, values[i], i);
                break;
            }
        return hive.deleteValue(inside, name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LONG HiveRegistry::deleteKey(std::u16string_view path)
{
    return change(path, [&](machine::Hive& hive, const std::u16string& inside) {
        if (inside.empty())
            return ERROR_ACCESS_DENIED; // a hive's root
        switch (hive.deleteKey(inside)) {
        case machine::RegistryFile::DeleteResult::Deleted: return ERROR_SUCCESS;
        case machine::RegistryFile::DeleteResult::Missing: return ERROR_FILE_NOT_FOUND;
        case machine::RegistryFile::DeleteResult::HasSubkeys: return ERROR_ACCESS_DENIED;
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

} // namespace win_registry
