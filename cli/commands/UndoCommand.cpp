#include "cli/commands/Commands.h"
#include "cli/DisabledStore.h"
#include "cli/Journal.h"
#include "cli/OfflineCommands.h"

#include "machine/registry/RegistryText.h"
#include "machine/journal/RemovalJournal.h"
#include "machine/files/FileReplace.h"
#include "machine/files/HostFile.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <iostream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace text = machine::registry_text;

namespace {

constexpr std::size_t MaxRestoredFile = 64u << 20;

bool fieldsAre(const machine::JournalRecord& record, std::size_t count, std::string& error)
{
    if (record.fields.size() == count)
        return true;
    error = "the journal's record " + record.id + " is damaged";
    return false;
}

std::optional<Hive> hiveOf(const machine::JournalRecord& record, std::string& error)
{
    auto hive = hiveOfFileName(record.fields[0]);
    if (!hive)
        error = "the journal's record " + record.id + " names the registry file " + record.fields[0] + ", which this program does not change";
    return hive;
}

// A removal taken back. Where the value is in place again with the same bytes there is nothing to
// do; where another value of that name stands, it is kept and undo fails.
bool restoreValue(Prefix& prefix, const machine::JournalRecord& record, std::string& what, std::string& error)
{
    if (!fieldsAre(record, 4, error))
        return false;
    auto hive = hiveOf(record, error);
    if (!hive)
        return false;
    std::u16string key = text::toUtf16(record.fields[1]);
    machine::RegistryValue value { text::toUtf16(record.fields[2]), static_cast<std::uint32_t>(std::stoul(record.fields[3])), record.data };
    what = "restored the value " + record.fields[2] + " in " + record.fields[1];
    bool there = false;
    bool restored = prefix.update(*hive, [&](machine::RegistryFile& file) {
        if (std::optional<machine::RegistryValue> old = file.value(key, value.name)) {
            there = old->type == value.type && old->data == value.data;
            if (!there)
                error = "a value " + record.fields[2] + " is in " + record.fields[1] + " again; remove it first";
            return false;
        }
        machine::RegistryTime now = machine::RegistryTime::now();
        if (!file.hasKey(key))
            file.createKey(key, u"", now);
        return file.setValue(key, value, now);
    }, error);
    if (there && error.empty())
        what += " (it was there already)";
    return restored || (there && error.empty());
}

bool restoreFile(const machine::JournalRecord& record, std::string& what, std::string& error)
{
    if (!fieldsAre(record, 1, error))
        return false;
    std::filesystem::path file = record.fields[0];
    what = "restored the file " + file.string();
    struct stat info {};
    if (::lstat(file.c_str(), &info) == 0) {
        auto bytes = machine::readHostFile(file, MaxRestoredFile, machine::Links::Refuse);
        if (bytes && std::equal(bytes->begin(), bytes->end(), record.data.begin(), record.data.end())) {
            what += " (it was there already)";
            return true;
        }
        error = file.string() + " exists again; remove it first";
        return false;
    }
    std::error_code made;
    std::filesystem::create_directories(file.parent_path(), made);
    std::string_view bytes(reinterpret_cast<const char*>(record.data.data()), record.data.size());
    if (int failed = machine::replaceFile(file, bytes, machine::Links::Refuse)) {
        error = "cannot write " + file.string() + ": " + std::strerror(failed);
        return false;
    }
    return true;
}

bool unaddValue(Prefix& prefix, const machine::JournalRecord& record, std::string& what, std::string& error)
{
    if (!fieldsAre(record, 3, error))
        return false;
    auto hive = hiveOf(record, error);
    if (!hive)
        return false;
    std::u16string key = text::toUtf16(record.fields[1]), name = text::toUtf16(record.fields[2]);
    what = "removed the added value " + record.fields[2] + " from " + record.fields[1];
    bool gone = false;
    bool done = prefix.update(*hive, [&](machine::RegistryFile& file) {
        gone = !file.value(key, name);
        return !gone && file.deleteValue(key, name, machine::RegistryTime::now());
    }, error);
    return done || (gone && error.empty());
}

// A second field names the first folder made for the file: it and the folders below it go too,
// where they hold nothing else.
bool unaddFile(const machine::JournalRecord& record, std::string& what, std::string& error)
{
    if (record.fields.size() != 2 && !fieldsAre(record, 1, error))
        return false;
    what = "removed the added file " + record.fields[0];
    if (::unlink(record.fields[0].c_str()) != 0 && errno != ENOENT) {
        error = "cannot remove " + record.fields[0] + ": " + std::strerror(errno);
        return false;
    }
    if (record.fields.size() == 2) {
        const std::filesystem::path top = record.fields[1];
        for (std::filesystem::path folder = std::filesystem::path(record.fields[0]).parent_path();
             folder.string().starts_with(top.string()) && ::rmdir(folder.c_str()) == 0 && folder != top;)
            folder = folder.parent_path();
    }
    return true;
}

bool unmoveValue(Prefix& prefix, const machine::JournalRecord& record, std::string& what, std::string& error)
{
    if (!fieldsAre(record, 4, error))
        return false;
    auto hive = hiveOf(record, error);
    if (!hive)
        return false;
    what = "moved the value " + record.fields[3] + " back to " + record.fields[1];
    return moveValue(prefix, *hive, text::toUtf16(record.fields[2]), text::toUtf16(record.fields[1]), text::toUtf16(record.fields[3]), error);
}

bool unmoveFile(const machine::JournalRecord& record, std::string& what, std::string& error)
{
    if (!fieldsAre(record, 2, error))
        return false;
    what = "moved " + record.fields[1] + " back to " + record.fields[0];
    return moveFile(record.fields[1], record.fields[0], error);
}

bool takeBack(Prefix& prefix, const OfflineRoot* offline, const machine::JournalRecord& record, std::string& what, std::string& error)
{
    if (offline) {
        if (std::optional<bool> done = offlineTakeBackValue(*offline, record, what, error))
            return *done;
        if (std::optional<std::string> refusal = offlineFileRefusal(*offline, record)) {
            error = *refusal;
            return false;
        }
    }
    const std::string& kind = record.kind;
    if (kind == machine::journal_kind::ValueRemoved)
        return restoreValue(prefix, record, what, error);
    if (kind == machine::journal_kind::FileRemoved)
        return restoreFile(record, what, error);
    if (kind == change_kind::ValueAdded)
        return unaddValue(prefix, record, what, error);
    if (kind == change_kind::FileAdded)
        return unaddFile(record, what, error);
    if (kind == change_kind::ValueMoved)
        return unmoveValue(prefix, record, what, error);
    if (kind == change_kind::FileMoved)
        return unmoveFile(record, what, error);
    error = "the journal's newest change (" + kind + ") is of a kind this program cannot take back";
    return false;
}

} // namespace

int runUndo(const Invocation& invocation)
{
    std::string error;
    auto folder = chosenPrefix(invocation, error);
    if (!folder)
        return fail(error);
    Prefix prefix(*folder);
    std::optional<OfflineRoot> offline;
    if (const auto& windows = prefix.root().windowsInstallation())
        offline.emplace(*windows);
    std::vector<machine::JournalRecord> records = machine::RemovalJournal().records(prefix.folder());
    std::set<std::string> undone;
    for (const machine::JournalRecord& record : records)
        if (record.kind == change_kind::Undone && record.fields.size() == 1)
            undone.insert(record.fields[0]);
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (it->kind == change_kind::Undone || undone.count(it->id))
            continue;
        std::string what;
        try {
            if (!takeBack(prefix, offline ? &*offline : nullptr, *it, what, error))
                return fail(error.empty() ? "cannot take back the last change" : error);
        } catch (const std::exception&) {
            return fail("the journal's record " + it->id + " is damaged");
        }
        journalChange(prefix, change_kind::Undone, { it->id });
        std::cout << what << "\n";
        return Done;
    }
    return fail("the journal holds no change to " + prefix.folder().string() + " to take back");
}

} // namespace cli
