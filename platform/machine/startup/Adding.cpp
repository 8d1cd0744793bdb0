// `add`: a REG_SZ value in a registry place, or a link in a folder place.

#include "machine/startup/Operations.h"

#include "machine/files/ContentDigest.h"
#include "machine/paths/PathMapping.h"
#include "machine/registry/RegistryText.h"
#include "machine/registry/RegistryTypes.h"
#include "machine/startup/ChangeJournal.h"
#include "machine/startup/FolderMaking.h"
#include "machine/startup/Lookup.h"
#include "machine/startup/RecordedChange.h"
#include "machine/startup/RegistryData.h"
#include "machine/startup/StartupLink.h"

#include <unistd.h>

namespace machine::startup {

namespace text = registry_text;

namespace {

constexpr std::size_t MaxValueName = 16383;

// The first key of `key`'s path that the file lacks, the one a createKey makes first; empty where
// the key exists. Only a hive knows every key: of another file, only whether the key itself is new.
std::u16string firstMissing(const RegistryEdit& keys, std::u16string_view key, bool knowsEveryKey)
{
    if (keys.hasKey(key))
        return {};
    if (!knowsEveryKey)
        return std::u16string(key);
    for (std::size_t end = 0; end != std::u16string_view::npos;) {
        end = key.find(u'\\', end + 1);
        if (!keys.hasKey(key.substr(0, end)))
            return std::u16string(key.substr(0, end));
    }
    return std::u16string(key);
}

std::string existsAlready(const EntryName& entry, const std::string& name) { return entry.placeName() + "/" + name + " exists already"; }

Result<StartupSet::Done> addValue(OpenedMachine& machine, const EntryName& entry, const std::string& command)
{
    if (text::toUtf16(entry.name).size() > MaxValueName)
        return Failure{ "a value name holds at most 16383 characters" };
    // Told before the file is locked for the change; the change looks again.
    Result<OpenedMachine::PlaceKeys> read = machine.readPlace(entry);
    if (!read)
        return Failure{ read.error() };
    MachineFile& file = *read->file;
    const std::u16string key = file.keyOf(*entry.place);
    for (const std::u16string& where : { key, file.disabledKeyOf(*entry.place) })
        if (findValueName(*read->keys, where, entry.name))
            return Failure{ existsAlready(entry, entry.name) };
    const std::vector<std::uint8_t> data = textData(command);
    ChangeJournal journal(machine.root().folder());
    Status added = changeRecorded(machine, file, [&](RegistryEdit& keys, std::vector<changes::Change>& records, std::string& declined) {
        for (const std::u16string& where : { key, file.disabledKeyOf(*entry.place) })
            if (findValueName(keys, where, entry.name)) {
                declined = existsAlready(entry, entry.name);
                return false;
            }
        const std::u16string created = firstMissing(keys, key, file.hive);
        if (!created.empty() && !keys.createKey(key)) {
            declined = "cannot make the key " + text::toUtf8(key);
            return false;
        }
        records.push_back(changes::ValueAdded{ file.journalName, text::toUtf8(key), entry.name, text::toUtf8(created), REG_SZ, data });
        return keys.setValue(key, { text::toUtf16(entry.name), REG_SZ, data });
    }, journal);
    if (!added)
        return Failure{ added.error() };
    return StartupSet::Done{ "added", { entry.reference() } };
}

Result<StartupSet::Done> addLink(OpenedMachine& machine, const EntryName& entry, const std::string& command)
{
    Result<std::string> name = linkName(entry.name);
    if (!name)
        return Failure{ name.error() };
    Result<MachineFolder> folder = machine.folderOf(entry, false);
    if (!folder && machine.kind() == MachineKind::WinePrefix)
        return Failure{ folder.error() };
    if (auto refusal = machine.fileRefusal(folder ? folder->host : machine.root().folder()))
        return Failure{ *refusal };
    if ((folder && findFile(folder->host, *name)) || findFile(machine.disabledFolder(entry), *name))
        return Failure{ existsAlready(entry, *name) };
    Result<std::vector<std::uint8_t>> bytes = startupLink(machine, *name, command);
    if (!bytes)
        return Failure{ bytes.error() };
    std::filesystem::path made;
    folder = machine.folderOf(entry, true, &made);
    if (!folder)
        return Failure{ folder.error() };
    const std::filesystem::path file = folder->host / windowsNameToHost(*name);
    ChangeJournal journal(machine.root().folder());
    std::string_view content(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // Undo takes the folders made for the link away with it.
    if (Status kept = journal.append({ changes::FileAdded{ file, made, contentDigest(content) } }); !kept) {
        removeEmptyFolders(folder->host, made);
        return Failure{ kept.error() };
    }
    if (Result<std::filesystem::path> written = writeLink(folder->host, *name, *bytes); !written) {
        journal.cancelLast();
        removeEmptyFolders(folder->host, made);
        return Failure{ written.error() };
    }
    EntryName added = entry;
    added.name = *name;
    return StartupSet::Done{ "added", { added.reference() } };
}

} // namespace

Result<StartupSet::Done> addEntry(OpenedMachine& machine, const EntryName& entry, const std::string& command)
{
    if (machine.kind() == MachineKind::WindowsInstallation)
        if (Result<MachineFile*> file = machine.fileOf(entry); !file)
            return Failure{ file.error() };
    return entry.place->isFolder() ? addLink(machine, entry, command) : addValue(machine, entry, command);
}

} // namespace machine::startup
