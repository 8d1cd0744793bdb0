// `disable` and `enable`: entries moved to the disabled store and back (see DisabledStore).

#include "machine/startup/Operations.h"

#include "machine/files/ContentDigest.h"
#include "machine/registry/RegistryText.h"
#include "machine/startup/ChangeJournal.h"
#include "machine/startup/DisabledStore.h"
#include "machine/startup/FolderMaking.h"
#include "machine/startup/Lookup.h"
#include "machine/startup/RecordedChange.h"


namespace machine::startup {

namespace text = registry_text;

namespace {

std::string stateName(bool enabled) { return enabled ? "enabled" : "disabled"; }

std::string notThere(const OpenedMachine& machine, const EntryName& entry, bool inOther, bool enabled, const MachineFile* file = nullptr)
{
    return inOther ? entry.reference() + " is " + stateName(enabled) + " already" : noEntry(machine, entry, file);
}

// A value to move from key `from` to key `to` of its file, or a file from one path to another.
struct Move {
    const EntryName* entry = nullptr;
    MachineFile* file = nullptr;
    std::u16string from, to, name;
    std::filesystem::path fromPath, toPath;
};

Result<Move> findValueMove(OpenedMachine& machine, const EntryName& entry, bool enabled)
{
    Result<OpenedMachine::PlaceKeys> read = machine.readPlace(entry);
    if (!read)
        return Failure{ read.error() };
    std::u16string live = read->file->keyOf(*entry.place), kept = read->file->disabledKeyOf(*entry.place);
    Move move { &entry, read->file, enabled ? kept : live, enabled ? live : kept, {}, {}, {} };
    std::optional<std::u16string> name = findValueName(*read->keys, move.from, entry.name);
    if (!name)
        return Failure{ notThere(machine, entry, findValueName(*read->keys, move.to, entry.name).has_value(), enabled, read->file) };
    move.name = *name;
    return move;
}

Result<Move> findFileMove(OpenedMachine& machine, const EntryName& entry, bool enabled)
{
    if (machine.kind() == MachineKind::WindowsInstallation)
        if (Result<MachineFile*> file = machine.fileOf(entry); !file)
            return Failure{ file.error() };
    // An enabled file goes back into its folder, made again where it went meanwhile.
    Result<MachineFolder> folder = machine.folderOf(entry, enabled);
    if (!folder)
        return Failure{ enabled || machine.kind() == MachineKind::WinePrefix ? folder.error() : noEntry(machine, entry) };
    if (auto refusal = machine.fileRefusal(folder->host))
        return Failure{ *refusal };
    const std::filesystem::path live = folder->host, kept = machine.disabledFolder(entry);
    const std::filesystem::path& from = enabled ? kept : live;
    const std::filesystem::path& to = enabled ? live : kept;
    std::optional<std::filesystem::path> file = findFile(from, entry.name);
    if (!file)
        return Failure{ notThere(machine, entry, findFile(to, entry.name).has_value(), enabled) };
    return Move{ &entry, nullptr, {}, {}, {}, *file, to / file->filename() };
}

// The values of one file, in one write.
Status moveValues(OpenedMachine& machine, MachineFile& file, const std::vector<Move>& moves, ChangeJournal& journal)
{
    return changeRecorded(machine, file, [&](RegistryEdit& keys, std::vector<changes::Change>& records, std::string& declined) {
        for (const Move& move : moves) {
            std::optional<MovedValue> moved = moveValue(keys, move.from, move.to, move.name, SIZE_MAX, declined);
            if (!moved)
                return false;
            records.push_back(changes::ValueMoved{ file.journalName, text::toUtf8(move.from), text::toUtf8(move.to), text::toUtf8(move.name),
                                                   file.hive ? std::optional(moved->position) : std::nullopt, moved->value.type,
                                                   moved->value.data });
            pruneEmptyKeys(keys, move.from, file.ownKey());
        }
        return true;
    }, journal);
}

Status moveEntryFile(OpenedMachine& machine, const Move& move, bool enabled, ChangeJournal& journal)
{
    const std::filesystem::path top = machine.disabledTop();
    if (!enabled) {
        // A file may hold a command line with a password, as the journal may: only its owner reads
        // a folder made to keep disabled files in.
        std::error_code made;
        if (std::filesystem::create_directories(top.parent_path(), made))
            std::filesystem::permissions(top.parent_path(), std::filesystem::perms::owner_all, made);
    }
    std::optional<std::string> digest = fileDigest(move.fromPath);
    if (Status kept = journal.append({ changes::FileMoved{ move.fromPath, move.toPath, digest.value_or("") } }); !kept)
        return kept;
    std::string error;
    if (!moveFile(move.fromPath, move.toPath, error)) {
        journal.cancelLast();
        return Failure{ error };
    }
    removeEmptyFolders(move.fromPath.parent_path(), top);
    return success();
}

} // namespace

Result<StartupSet::Done> setEntriesEnabled(OpenedMachine& machine, const std::vector<EntryName>& entries, bool enabled)
{
    Gathered<Move> gathered;
    for (const EntryName& entry : entries) {
        Result<Move> move = entry.place->isFolder() ? findFileMove(machine, entry, enabled) : findValueMove(machine, entry, enabled);
        if (!move)
            return Failure{ move.error() };
        gathered.add(move->file, *move);
    }
    ChangeJournal journal(machine.root().folder());
    return changeGathered<Move>(
        gathered, { stateName(enabled), {} },
        [&](MachineFile& file, const std::vector<Move>& moves) { return moveValues(machine, file, moves, journal); },
        [&](const Move& file) { return moveEntryFile(machine, file, enabled, journal); });
}

} // namespace machine::startup
