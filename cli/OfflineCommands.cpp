#include "cli/OfflineCommands.h"

#include "cli/Adding.h"
#include "cli/DisabledStore.h"
#include "cli/Journal.h"
#include "cli/Lookup.h"
#include "cli/RegistryData.h"

#include "machine/registry/RegistryText.h"
#include "machine/registry/RegistryTypes.h"

namespace cli {

namespace text = machine::registry_text;

namespace {

std::string stateName(bool enabled) { return enabled ? "enabled" : "disabled"; }

// A value not found where a damaged key lies on the way to it may be there all the same.
std::string noEntry(const OfflineReference& entry, const machine::Hive& read, const std::filesystem::path& hive)
{
    std::string error = "no entry " + entry.place() + "/" + entry.name;
    if (read.damage())
        error += " (" + hive.string() + ": " + machine::Hive::describe(*read.damage()) + ")";
    return error;
}

std::optional<std::size_t> positionOf(const machine::Hive& hive, std::u16string_view key, std::u16string_view name)
{
    const std::vector<machine::RegistryValue>& values = hive.values(key);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (text::equalFolded(values[i].name, name))
            return i;
    return std::nullopt;
}

// The first key of `key`'s path that the hive lacks (the one a createKey makes first); empty where
// the key exists.
std::u16string firstMissing(const machine::Hive& hive, std::u16string_view key)
{
    for (std::size_t end = 0; end != std::u16string_view::npos;) {
        end = key.find(u'\\', end + 1);
        std::u16string_view part = key.substr(0, end);
        if (!hive.hasKey(part))
            return std::u16string(part);
    }
    return {};
}

// Moves a value between two keys of one hive in one commit; `position` places it in `to` (the
// end where unknown) and gives back the place it held in `from`. Our own keys left empty go.
bool moveHiveValue(const OfflineRoot& root, const std::filesystem::path& hive, std::u16string_view from, std::u16string_view to,
                   std::u16string_view name, std::size_t& position, std::string& error)
{
    return root.update(hive, [&](machine::Hive& h) {
        const machine::RegistryValue* value = h.value(from, name);
        if (!value) {
            error = "the value " + text::toUtf8(name) + " is no longer in " + text::toUtf8(from);
            return false;
        }
        if (h.value(to, name)) {
            error = "a value " + text::toUtf8(name) + " is in " + text::toUtf8(to) + " already";
            return false;
        }
        machine::RegistryValue moved = *value;
        std::size_t held = *positionOf(h, from, name);
        if (!h.hasKey(to) && h.createKey(to) == machine::RegistryFile::CreateResult::Invalid) {
            error = "cannot make the key " + text::toUtf8(to);
            return false;
        }
        if (!h.setValue(to, std::move(moved), position) || !h.deleteValue(from, name)) {
            error = "hivex could not change " + hive.string();
            return false;
        }
        pruneEmptyKeys(h, std::u16string(from));
        position = held;
        return true;
    }, error);
}

bool setValueEnabled(const OfflineRoot& root, Prefix& prefix, const OfflineReference& entry, bool enabled, std::string& error)
{
    std::optional<std::filesystem::path> hive = root.hiveOf(entry, error);
    if (!hive)
        return false;
    auto read = root.read(*hive, error);
    if (!read)
        return false;
    std::u16string live(entry.location->key), kept = OfflineRoot::disabledKey(*entry.location);
    const std::u16string& from = enabled ? kept : live;
    const std::u16string& to = enabled ? live : kept;
    std::optional<std::u16string> name = findValueName(read->values(from), entry.name);
    if (!name) {
        error = findValueName(read->values(to), entry.name) ? entry.place() + "/" + entry.name + " is " + stateName(enabled) + " already"
                                                            : noEntry(entry, *read, *hive);
        return false;
    }
    std::size_t position = SIZE_MAX;
    if (!moveHiveValue(root, *hive, from, to, *name, position, error))
        return false;
    journalChange(prefix, change_kind::ValueMoved,
                  { root.journalName(*hive), text::toUtf8(from), text::toUtf8(to), text::toUtf8(*name), std::to_string(position) });
    return true;
}

bool setFileEnabled(const OfflineRoot& root, Prefix& prefix, const OfflineReference& entry, bool enabled, std::string& error)
{
    std::optional<std::filesystem::path> live = root.liveFolder(entry, enabled, error);
    if (!live) {
        if (enabled)
            return false;
        error = "no entry " + entry.place() + "/" + entry.name;
        return false;
    }
    if (auto refusal = root.fileRefusal(*live)) {
        error = *refusal;
        return false;
    }
    std::filesystem::path kept = root.disabledFolder(entry);
    const std::filesystem::path& from = enabled ? kept : *live;
    const std::filesystem::path& to = enabled ? *live : kept;
    std::optional<std::filesystem::path> file = findFile(from, entry.name);
    if (!file) {
        error = findFile(to, entry.name) ? entry.place() + "/" + entry.name + " is " + stateName(enabled) + " already"
                                         : "no entry " + entry.place() + "/" + entry.name;
        return false;
    }
    if (!enabled) {
        // A StartUp file may hold a command line with a password, as the journal may: only its
        // owner reads the folder where it waits.
        std::error_code made;
        const std::filesystem::path top = kept.parent_path().parent_path();
        if (std::filesystem::create_directories(top, made))
            std::filesystem::permissions(top, std::filesystem::perms::owner_all, made);
    }
    std::filesystem::path destination = to / file->filename();
    if (!moveFile(*file, destination, error))
        return false;
    journalChange(prefix, change_kind::FileMoved, { file->string(), destination.string() });
    return true;
}

bool addValue(const OfflineRoot& root, Prefix& prefix, const OfflineReference& place, const std::string& command, std::string& error)
{
    if (!checkValueName(place.name, error))
        return false;
    std::optional<std::filesystem::path> hive = root.hiveOf(place, error);
    if (!hive)
        return false;
    const std::u16string key(place.location->key);
    const std::u16string name = text::toUtf16(place.name);
    std::u16string created;
    bool added = root.update(*hive, [&](machine::Hive& h) {
        for (const std::u16string& where : { key, OfflineRoot::disabledKey(*place.location) })
            if (findValueName(h.values(where), place.name)) {
                error = place.place() + "/" + place.name + " exists already";
                return false;
            }
        created = firstMissing(h, key);
        if (!created.empty() && h.createKey(key) == machine::RegistryFile::CreateResult::Invalid) {
            error = "cannot make the key " + text::toUtf8(key);
            return false;
        }
        return h.setValue(key, { name, machine::REG_SZ, textData(command) });
    }, error);
    if (added)
        journalChange(prefix, change_kind::ValueAdded, { root.journalName(*hive), text::toUtf8(key), place.name, text::toUtf8(created) });
    return added;
}

bool addLink(const OfflineRoot& root, Prefix& prefix, const OfflineReference& place, const std::string& command, std::string& error)
{
    std::string name = place.name;
    if (!linkName(name, error))
        return false;
    std::string ignored;
    std::optional<std::filesystem::path> folder = root.liveFolder(place, false, ignored);
    if (auto refusal = root.fileRefusal(folder.value_or(root.windows().root()))) {
        error = *refusal;
        return false;
    }
    if ((folder && findFile(*folder, name)) || findFile(root.disabledFolder(place), name)) {
        error = place.place() + "/" + name + " exists already";
        return false;
    }
    auto bytes = startupLink(prefix, name, command, error);
    if (!bytes)
        return false;
    std::filesystem::path made;
    if (!folder && !(folder = root.liveFolder(place, true, error, &made)))
        return false;
    std::optional<std::filesystem::path> file = writeLink(*folder, name, *bytes, error);
    if (!file)
        return false;
    // Undo takes the folders made for the link away with it.
    journalChange(prefix, change_kind::FileAdded, made.empty() ? std::vector { file->string() } : std::vector { file->string(), made.string() });
    return true;
}

bool removeValue(const OfflineRoot& root, const OfflineReference& entry, std::string& error)
{
    std::optional<std::filesystem::path> hive = root.hiveOf(entry, error);
    if (!hive)
        return false;
    auto read = root.read(*hive, error);
    if (!read)
        return false;
    std::u16string key(entry.location->key);
    std::optional<std::u16string> name = findValueName(read->values(key), entry.name);
    if (!name) {
        key = OfflineRoot::disabledKey(*entry.location);
        name = findValueName(read->values(key), entry.name);
    }
    if (!name) {
        error = noEntry(entry, *read, *hive);
        return false;
    }
    return root.update(*hive, [&](machine::Hive& h) {
        std::optional<std::size_t> position = positionOf(h, key, *name);
        if (!position) {
            error = "no entry " + entry.place() + "/" + entry.name;
            return false;
        }
        machine::RemovalJournal::hiveValueRemoving(root.windows().root(), *hive, key, h.values(key)[*position], *position);
        if (!h.deleteValue(key, *name)) {
            error = "hivex could not change " + hive->string();
            return false;
        }
        pruneEmptyKeys(h, key);
        return true;
    }, error);
}

bool removeFile(const OfflineRoot& root, Prefix& prefix, const OfflineReference& entry, std::string& error)
{
    std::string ignored;
    std::optional<std::filesystem::path> file;
    if (auto folder = root.liveFolder(entry, false, ignored)) {
        file = findFile(*folder, entry.name);
        if (auto refusal = file ? root.fileRefusal(*folder) : std::nullopt) {
            error = *refusal;
            return false;
        }
    }
    if (!file)
        file = findFile(root.disabledFolder(entry), entry.name);
    if (!file) {
        error = "no entry " + entry.place() + "/" + entry.name;
        return false;
    }
    return removeJournalledFile(prefix, *file, error);
}

bool fieldsAre(const machine::JournalRecord& record, std::size_t count, std::string& error)
{
    if (record.fields.size() == count)
        return true;
    error = "the journal's record " + record.id + " is damaged";
    return false;
}

// The hive a record of `count` fields names first, or nullopt with the reason.
std::optional<std::filesystem::path> hiveOfRecord(const OfflineRoot& root, const machine::JournalRecord& record, std::size_t count,
                                                  std::string& error)
{
    if (!fieldsAre(record, count, error))
        return std::nullopt;
    return root.hiveOfJournalName(record.fields[0], error);
}

bool restoreValue(const OfflineRoot& root, const machine::JournalRecord& record, std::string& what, std::string& error)
{
    // Five fields where the removal kept the value's place (every removal of a hive does).
    if (record.fields.size() != 5 && !fieldsAre(record, 4, error))
        return false;
    auto hive = root.hiveOfJournalName(record.fields[0], error);
    if (!hive)
        return false;
    const std::u16string key = text::toUtf16(record.fields[1]);
    machine::RegistryValue value { text::toUtf16(record.fields[2]), static_cast<std::uint32_t>(std::stoul(record.fields[3])), record.data };
    const std::size_t position = record.fields.size() == 5 ? std::stoul(record.fields[4]) : SIZE_MAX;
    what = "restored the value " + record.fields[2] + " in " + record.fields[1];
    bool there = false;
    bool restored = root.update(*hive, [&](machine::Hive& h) {
        if (const machine::RegistryValue* old = h.value(key, value.name)) {
            there = old->type == value.type && old->data == value.data;
            if (!there)
                error = "a value " + record.fields[2] + " is in " + record.fields[1] + " again; remove it first";
            return false;
        }
        if (!h.hasKey(key) && h.createKey(key) == machine::RegistryFile::CreateResult::Invalid) {
            error = "cannot make the key " + record.fields[1];
            return false;
        }
        return h.setValue(key, value, position);
    }, error);
    if (there && error.empty())
        what += " (it was there already)";
    return restored || (there && error.empty());
}

bool unaddValue(const OfflineRoot& root, const machine::JournalRecord& record, std::string& what, std::string& error)
{
    auto hive = hiveOfRecord(root, record, 4, error);
    if (!hive)
        return false;
    const std::u16string key = text::toUtf16(record.fields[1]), name = text::toUtf16(record.fields[2]);
    const std::u16string created = text::toUtf16(record.fields[3]);
    what = "removed the added value " + record.fields[2] + " from " + record.fields[1];
    bool gone = false;
    bool done = root.update(*hive, [&](machine::Hive& h) {
        gone = !h.value(key, name);
        if (gone || !h.deleteValue(key, name))
            return false;
        pruneEmptyKeys(h, key, created);
        return true;
    }, error);
    return done || (gone && error.empty());
}

bool unmoveValue(const OfflineRoot& root, const machine::JournalRecord& record, std::string& what, std::string& error)
{
    auto hive = hiveOfRecord(root, record, 5, error);
    if (!hive)
        return false;
    what = "moved the value " + record.fields[3] + " back to " + record.fields[1];
    std::size_t position = std::stoul(record.fields[4]);
    return moveHiveValue(root, *hive, text::toUtf16(record.fields[2]), text::toUtf16(record.fields[1]), text::toUtf16(record.fields[3]),
                         position, error);
}

// A per-user place names a profile that is there, a machine place none.
bool placeExists(const OfflineRoot& root, const OfflineReference& place, std::string& error)
{
    return root.hiveOf(place, error).has_value();
}

} // namespace

bool offlineSetEnabled(Prefix& prefix, const OfflineRoot& root, const OfflineReference& entry, bool enabled, std::string& error)
{
    if (!placeExists(root, entry, error))
        return false;
    return entry.location->isFolder() ? setFileEnabled(root, prefix, entry, enabled, error)
                                      : setValueEnabled(root, prefix, entry, enabled, error);
}

bool offlineAdd(Prefix& prefix, const OfflineRoot& root, const OfflineReference& place, const std::string& command, std::string& error)
{
    if (!placeExists(root, place, error))
        return false;
    return place.location->isFolder() ? addLink(root, prefix, place, command, error) : addValue(root, prefix, place, command, error);
}

bool offlineRemove(Prefix& prefix, const OfflineRoot& root, const OfflineReference& entry, std::string& error)
{
    if (!placeExists(root, entry, error))
        return false;
    return entry.location->isFolder() ? removeFile(root, prefix, entry, error) : removeValue(root, entry, error);
}

std::optional<bool> offlineTakeBackValue(const OfflineRoot& root, const machine::JournalRecord& record, std::string& what,
                                         std::string& error)
{
    if (record.kind == machine::journal_kind::ValueRemoved)
        return restoreValue(root, record, what, error);
    if (record.kind == change_kind::ValueAdded)
        return unaddValue(root, record, what, error);
    if (record.kind == change_kind::ValueMoved)
        return unmoveValue(root, record, what, error);
    return std::nullopt;
}

std::optional<std::string> offlineFileRefusal(const OfflineRoot& root, const machine::JournalRecord& record)
{
    const std::filesystem::path drive = root.windows().root();
    for (const std::string& field : record.fields) {
        std::filesystem::path path(field);
        auto relative = path.lexically_relative(drive);
        if (path.is_absolute() && !relative.empty() && *relative.begin() != "..")
            return root.fileRefusal(path.parent_path());
    }
    return std::nullopt;
}

} // namespace cli
