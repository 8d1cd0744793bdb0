// `disable` and `enable`: entries moved to the disabled store and back (see DisabledStore).

#include "machine/startup/Operations.h"

#include "machine/files/ContentDigest.h"
#include "machine/journal/RemovalJournal.h"
#include "machine/registry/RegistryText.h"
#include "machine/startup/ChangeJournal.h"
#include "machine/startup/DisabledStore.h"
#include "machine/startup/FolderMaking.h"
#include "machine/startup/Lookup.h"
#include "machine/startup/RecordedChange.h"

#include <algorithm>
#include <unordered_map>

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
    // For a value going back: the record of its disable, and how many records came before it.
    std::optional<changes::ValueMoved> disabled;
    std::size_t disabledAt = 0;
};

// A value's move between two keys of a file, by the folded names, so that a record of it is found
// in one look-up.
std::u16string moveKey(const std::string& file, std::u16string_view from, std::u16string_view to, std::u16string_view name)
{
    std::u16string key = text::toUtf16(file);
    for (std::u16string_view part : { from, to, name })
        key += u'\n' + text::fold(part);
    return key;
}

// Each value going back gets the newest record of its disable that the journal keeps, read once.
void findDisables(const OpenedMachine& machine, std::vector<Move*>& values)
{
    std::unordered_map<std::u16string, Move*> wanted;
    for (Move* move : values)
        wanted.emplace(moveKey(move->file->journalName, move->to, move->from, move->name), move);
    if (wanted.empty())
        return;
    const std::vector<JournalRecord> records = RemovalJournal().records(machine.root().folder());
    for (std::size_t i = records.size(); i-- > 0 && !wanted.empty();) {
        if (records[i].kind != journal_kind::ValueMoved)
            continue;
        const changes::Decoded decoded = changes::decode(records[i]);
        const auto* record = decoded.change ? std::get_if<changes::ValueMoved>(&*decoded.change) : nullptr;
        if (!record)
            continue;
        auto found = wanted.find(moveKey(record->registryFile, text::toUtf16(record->from), text::toUtf16(record->to),
                                         text::toUtf16(record->name)));
        if (found == wanted.end())
            continue;
        found->second->disabled = *record;
        found->second->disabledAt = i;
        wanted.erase(found);
    }
}

Result<Move> findValueMove(OpenedMachine& machine, const EntryName& entry, bool enabled)
{
    Result<OpenedMachine::PlaceKeys> read = machine.readPlace(entry);
    if (!read)
        return Failure{ read.error() };
    std::u16string live = read->file->keyOf(*entry.place), kept = read->file->disabledKeyOf(*entry.place);
    Move move { &entry, read->file, enabled ? kept : live, enabled ? live : kept, {}, {}, {}, std::nullopt, 0 };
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
    return Move{ &entry, nullptr, {}, {}, {}, *file, to / file->filename(), std::nullopt, 0 };
}

// A value goes back to the place its disable took it from, newest disable first, so that values
// disabled one after another and enabled together land each where it was.
std::vector<const Move*> inOrderBack(const std::vector<Move>& moves)
{
    std::vector<const Move*> ordered;
    for (const Move& move : moves)
        ordered.push_back(&move);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Move* a, const Move* b) {
        return a->disabled && (!b->disabled || a->disabledAt > b->disabledAt);
    });
    return ordered;
}

// The values of one file, in one write.
Status moveValues(OpenedMachine& machine, MachineFile& file, const std::vector<Move>& moves, ChangeJournal& journal)
{
    return changeRecorded(machine, file, [&](RegistryEdit& keys, std::vector<changes::Change>& records, std::string& declined) {
        for (const Move* move : inOrderBack(moves)) {
            const std::optional<RegistryTime> leftBefore = timeOf(keys, move->from), cameBefore = timeOf(keys, move->to);
            const std::size_t place = move->disabled ? move->disabled->position.value_or(SIZE_MAX) : SIZE_MAX;
            std::optional<MovedValue> moved = moveValue(keys, move->from, move->to, move->name, place, declined);
            if (!moved)
                return false;
            if (move->disabled)
                restoreTime(keys, move->to, *move->disabled, cameBefore);
            records.push_back(changes::ValueMoved{ file.journalName, text::toUtf8(move->from), text::toUtf8(move->to),
                                                   text::toUtf8(move->name), moved->position, moved->value.type, moved->value.data,
                                                   leftBefore, timeOf(keys, move->from) });
            pruneEmptyKeys(keys, move->from, file.ownKey());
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
    if (enabled) {
        std::vector<Move*> values;
        for (auto& [file, moves] : gathered.values)
            for (Move& move : moves)
                values.push_back(&move);
        findDisables(machine, values);
    }
    ChangeJournal journal(machine.root().folder());
    return changeGathered<Move>(
        gathered, { stateName(enabled), {} },
        [&](MachineFile& file, const std::vector<Move>& moves) { return moveValues(machine, file, moves, journal); },
        [&](const Move& file) { return moveEntryFile(machine, file, enabled, journal); });
}

} // namespace machine::startup
