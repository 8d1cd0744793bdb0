#include "machine/startup/PrefixMachine.h"

#include "machine/live/PrefixRegistrySource.h"
#include "machine/registry/KnownKeys.h"
#include "machine/startup/FolderMaking.h"
#include "machine/startup/RegistryData.h"
#include "machine/startup/StartUpFolders.h"

namespace machine::startup {

namespace {

std::u16string environmentKey() { return known_keys::join(known_keys::CurrentControlSet, known_keys::Environment); }

} // namespace

PrefixMachine::PrefixMachine(MachineRoot root, bool readOnce)
    : OpenedMachine(std::move(root))
{
    using Which = PrefixRegistrySource::Which;
    const auto reading = readOnce ? TextRegistrySource::Reading::Once : TextRegistrySource::Reading::Kept;
    m_system.journalName = "system.reg";
    m_system.scope = Scope::Machine;
    m_system.source = std::make_unique<PrefixRegistrySource>(m_root.folder(), Which::Machine, reading);
    m_user.journalName = "user.reg";
    m_user.scope = Scope::User;
    m_user.mayBeMissing = true;
    m_user.source = std::make_unique<PrefixRegistrySource>(m_root.folder(), Which::User, reading);
}

std::vector<Owner> PrefixMachine::owners() { return { Owner{ {}, { &m_system, &m_user } } }; }

Result<MachineFile*> PrefixMachine::fileOf(const EntryName& place)
{
    return place.place->scope == Scope::Machine ? &m_system : &m_user;
}

Result<MachineFile*> PrefixMachine::fileNamed(const std::string& journalName)
{
    for (MachineFile* file : { &m_system, &m_user })
        if (file->journalName == journalName)
            return file;
    return Failure{ "names the registry file " + journalName + ", which this program does not change" };
}

Result<MachineFolder> PrefixMachine::folderOf(const EntryName& place, bool make, std::filesystem::path* made)
{
    std::optional<MachineFolder> folder;
    if (place.place->folder == Folder::UserStartUp)
        folder = userStartUp(m_root);
    else if (Result<std::shared_ptr<const RegistryKeys>> keys = read(m_system))
        folder = commonStartUp(m_root, keys->get());
    else
        return Failure{ keys.error() };
    if (!folder)
        return Failure{ "the folder of " + std::string(place.place->id) + " lies on no drive of " + m_root.folder().string() };
    if (make)
        if (std::string why = makeFolders(folder->host, made); !why.empty())
            return Failure{ why };
    return *folder;
}

std::filesystem::path PrefixMachine::disabledTop() const { return m_root.folder() / "pellomarch-disabled"; }

std::filesystem::path PrefixMachine::disabledFolder(const EntryName& place) const { return disabledTop() / std::string(place.place->id); }

std::string PrefixMachine::searchPath()
{
    Result<std::shared_ptr<const RegistryKeys>> keys = read(m_system);
    if (!keys)
        return {};
    std::optional<RegistryValue> path = (*keys)->value(environmentKey(), u"PATH");
    return path ? textOf(*path).value_or("") : "";
}

std::vector<std::u16string> PrefixMachine::extraKeys(const MachineFile& file) const
{
    if (file.scope == Scope::User)
        return { shellFoldersKey() };
    return { shellFoldersKey(), environmentKey() };
}

} // namespace machine::startup
