// `remove`: entries taken out of their places, each kept in the journal first so that undo can
// bring it back.

#include "machine/startup/Operations.h"

#include "machine/files/FileRemoval.h"
#include "machine/files/HostFile.h"
#include "machine/journal/RemovalJournal.h"
#include "machine/registry/RegistryText.h"
#include "machine/startup/ChangeJournal.h"
#include "machine/startup/DisabledStore.h"
#include "machine/startup/FolderMaking.h"
#include "machine/startup/Lookup.h"
#include "machine/startup/RecordedChange.h"

#include <cstring>

namespace machine::startup {

namespace text = registry_text;

namespace {

// An entry found: a value, with the key it stands in, or a file.
struct Found {
    const EntryName* entry = nullptr;
    MachineFile* file = nullptr;
    std::u16string key, name;
    std::filesystem::path path;
};

Result<Found> findValue(OpenedMachine& machine, const EntryName& entry)
{
    Result<OpenedMachine::PlaceKeys> read = machine.readPlace(entry);
    if (!read)
        return Failure{ read.error() };
    for (const std::u16string& key : { read->file->keyOf(*entry.place), read->file->disabledKeyOf(*entry.place) })
        if (std::optional<std::u16string> name = findValueName(*read->keys, key, entry.name))
            return Found{ &entry, read->file, key, *name, {} };
    return Failure{ noEntry(machine, entry, read->file) };
}

Result<Found> findEntryFile(OpenedMachine& machine, const EntryName& entry)
{
    if (machine.kind() == MachineKind::WindowsInstallation)
        if (Result<MachineFile*> file = machine.fileOf(entry); !file)
            return Failure{ file.error() };
    if (Result<MachineFolder> folder = machine.folderOf(entry, false))
        if (std::optional<std::filesystem::path> file = findFile(folder->host, entry.name)) {
            if (auto refusal = machine.fileRefusal(folder->host))
                return Failure{ *refusal };
            return Found{ &entry, nullptr, {}, {}, *file };
        }
    if (std::optional<std::filesystem::path> file = findFile(machine.disabledFolder(entry), entry.name))
        return Found{ &entry, nullptr, {}, {}, *file };
    return Failure{ noEntry(machine, entry) };
}

// The values of one file, in one write.
Status removeValues(OpenedMachine& machine, MachineFile& file, const std::vector<Found>& values, ChangeJournal& journal)
{
    return changeRecorded(machine, file, [&](RegistryEdit& keys, std::vector<changes::Change>& records, std::string& declined) {
        for (const Found& found : values) {
            std::optional<RegistryValue> value = keys.value(found.key, found.name);
            std::optional<std::size_t> position = placeOf(keys, found.key, found.name);
            if (!value || !position || !keys.deleteValue(found.key, found.name)) {
                declined = noEntry(machine, *found.entry, &file);
                return false;
            }
            records.push_back(changes::ValueRemoved{ file.journalName, text::toUtf8(found.key), text::toUtf8(value->name), value->type,
                                                     value->data, file.hive ? std::optional(*position) : std::nullopt });
            pruneEmptyKeys(keys, found.key, file.ownKey());
        }
        return true;
    }, journal);
}

// A file, as DeleteFileA removes one: its bytes kept first where they are few enough.
Status removeEntryFile(OpenedMachine& machine, const Found& found, ChangeJournal& journal)
{
    std::optional<std::string> bytes = readHostFile(found.path, RemovalJournal::MaxKeptFile, Links::Refuse);
    if (bytes)
        if (Status kept = journal.append({ changes::FileRemoved{ found.path, { bytes->begin(), bytes->end() } } }); !kept)
            return kept;
    if (int failed = removeFile(found.path)) {
        if (bytes)
            journal.cancelLast();
        return Failure{ "cannot remove " + found.path.string() + ": " + std::strerror(failed) };
    }
    removeEmptyFolders(found.path.parent_path(), machine.disabledTop());
    return success();
}

} // namespace

Result<StartupSet::Done> removeEntries(OpenedMachine& machine, const std::vector<EntryName>& entries)
{
    // Every entry is found before anything changes.
    Gathered<Found> gathered;
    for (const EntryName& entry : entries) {
        Result<Found> found = entry.place->isFolder() ? findEntryFile(machine, entry) : findValue(machine, entry);
        if (!found)
            return Failure{ found.error() };
        gathered.add(found->file, *found);
    }
    ChangeJournal journal(machine.root().folder());
    return changeGathered<Found>(
        gathered, { "removed", {} },
        [&](MachineFile& file, const std::vector<Found>& values) { return removeValues(machine, file, values, journal); },
        [&](const Found& file) { return removeEntryFile(machine, file, journal); });
}

} // namespace machine::startup
