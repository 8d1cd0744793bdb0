/*
 * Picks the kind of machine for a folder and holds what both kinds share: which keys of a file are
 * read, and a cache of what the reads gave. Operations reach the registry through read() or
 * readPlace(), which ask the file's source once and then answer from m_read. After a change
 * forget() has to be called, or the next read still gives the old keys.
 */
#include "machine/startup/OpenedMachine.h"

#include "machine/paths/ExistingFiles.h"
#include "machine/paths/WindowsDirectory.h"
#include "machine/registry/KnownKeys.h"
#include "machine/startup/InstallationMachine.h"
#include "machine/startup/PrefixMachine.h"

#include <algorithm>

namespace machine::startup {

namespace {

// The keys of a file that does not exist.
class NoKeys final : public RegistryKeys {
public:
    bool hasKey(std::u16string_view) const override { return false; }
    std::vector<std::u16string> subkeys(std::u16string_view) const override { return {}; }
    std::vector<RegistryValue> values(std::u16string_view) const override { return {}; }
    std::optional<RegistryValue> value(std::u16string_view, std::u16string_view) const override { return std::nullopt; }
};

} // namespace

std::u16string MachineFile::ownKey() const
{
    // The SOFTWARE hive starts at HKLM\Software, so a Software prefix there would name a key one
    // level too deep.
    return rootIsSoftware ? std::u16string(known_keys::Pellomarch) : known_keys::join(known_keys::Software, known_keys::Pellomarch);
}

std::u16string MachineFile::ownDisabledKey() const
{
    return rootIsSoftware ? std::u16string(known_keys::PellomarchDisabled)
                          : known_keys::join(known_keys::Software, known_keys::PellomarchDisabled);
}

std::unique_ptr<OpenedMachine> OpenedMachine::open(const std::filesystem::path& folder, bool readOnce)
{
    MachineRoot root(folder);
    // readOnce matters to a prefix only; InstallationMachine does not take it.
    if (root.windowsInstallation())
        return std::make_unique<InstallationMachine>(std::move(root));
    return std::make_unique<PrefixMachine>(std::move(root), readOnce);
}

std::optional<std::string> OpenedMachine::fileRefusal(const std::filesystem::path&) const { return std::nullopt; }

std::optional<std::string> OpenedMachine::damageOf(const MachineFile&) const { return std::nullopt; }

const std::string& OpenedMachine::windowsDirectory() const
{
    // Looked up at the first call and kept; empty stands for not looked up yet.
    if (m_windowsDirectory.empty())
        m_windowsDirectory = machine::windowsDirectory(m_root);
    return m_windowsDirectory;
}

bool OpenedMachine::fileExists(std::string_view windowsPath) const
{
    return isExistingFile(windowsPath, m_root);
}

std::vector<std::u16string> OpenedMachine::keysOf(const MachineFile& file) const
{
    std::vector<std::u16string> keys { file.ownKey(), file.ownDisabledKey() };
    // Only registry places of the file's own scope count; a folder place has no key to read.
    for (const Place& place : places(kind()))
        if (place.scope == file.scope && !place.isFolder()) {
            keys.push_back(file.keyOf(place));
            keys.push_back(file.disabledKeyOf(place));
        }
    for (std::u16string& key : extraKeys(file))
        keys.push_back(std::move(key));
    return keys;
}

Result<std::shared_ptr<const RegistryKeys>> OpenedMachine::read(MachineFile& file)
{
    // Files are known by address, so a MachineFile must stay where it is while its keys are held.
    for (const auto& [which, keys] : m_read)
        if (which == &file)
            return keys;
    RegistrySource::Outcome outcome;
    std::shared_ptr<const RegistryKeys> keys = file.source->read(keysOf(file), outcome);
    // Only a missing file that may be missing counts as empty; other failures stay errors.
    if (!keys && outcome.status == RegistrySource::Status::Missing && file.mayBeMissing)
        keys = std::make_shared<NoKeys>();
    if (!keys)
        return Failure{ outcome.reason.empty() ? "cannot read " + file.source->file().string() : outcome.reason };
    // Both files of a prefix whose server cannot be asked say so alike: once is enough.
    if (!outcome.note.empty() && std::find(m_notes.begin(), m_notes.end(), outcome.note) == m_notes.end())
        m_notes.push_back(outcome.note);
    // Only a successful read is kept; after a failure the next call asks the source again.
    m_read.emplace_back(&file, keys);
    return keys;
}

Result<OpenedMachine::PlaceKeys> OpenedMachine::readPlace(const EntryName& place)
{
    Result<MachineFile*> file = fileOf(place);
    if (!file)
        return Failure{ file.error() };
    Result<std::shared_ptr<const RegistryKeys>> keys = read(**file);
    if (!keys)
        return Failure{ keys.error() };
    return PlaceKeys{ *file, *keys };
}

// The notes stay, and a caller still holding a shared_ptr keeps the old keys.
void OpenedMachine::forget() { m_read.clear(); }

} // namespace machine::startup
