// `undo`: the newest change not yet taken back, taken back whole, each part marked in the journal
// as taken back.

#include "machine/startup/Operations.h"

#include "machine/files/FileReplace.h"
#include "machine/files/HostFile.h"
#include "machine/registry/RegistryText.h"
#include "machine/startup/ChangeJournal.h"
#include "machine/startup/DisabledStore.h"
#include "machine/startup/FolderMaking.h"
#include "machine/startup/JournalHistory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace machine::startup {

namespace text = registry_text;
using namespace changes;

namespace {

constexpr std::size_t MaxRestoredFile = 64u << 20;

class TakingBack {
public:
    TakingBack(OpenedMachine& machine, const JournalRecord& record)
        : m_machine(machine)
        , m_record(record)
    {
    }

    Result<std::string> operator()(const ValueRemoved& c) { return restoreValue(c); }
    Result<std::string> operator()(const FileRemoved& c) { return restoreFile(c); }
    Result<std::string> operator()(const ValueAdded& c) { return unaddValue(c); }
    Result<std::string> operator()(const FileAdded& c) { return unaddFile(c); }
    Result<std::string> operator()(const ValueMoved& c) { return unmoveValue(c); }
    Result<std::string> operator()(const FileMoved& c) { return unmoveFile(c); }
    Result<std::string> operator()(const Undone&) { return Failure{ "an undo cannot itself be taken back" }; }
    Result<std::string> operator()(const ChangeGroup&) { return Failure{ "a group of changes holds no other group" }; }

private:
    Result<MachineFile*> file(const std::string& name)
    {
        Result<MachineFile*> found = m_machine.fileNamed(name);
        if (!found)
            return Failure{ "the journal's record " + m_record.id + " " + found.error() };
        return found;
    }

    // The keys a change of `key` in `file` may touch: the startup set's and `key`, each once.
    std::vector<std::u16string> keysWith(const MachineFile& file, std::initializer_list<std::u16string> more) const
    {
        std::vector<std::u16string> keys = m_machine.keysOf(file);
        for (const std::u16string& key : more)
            if (std::none_of(keys.begin(), keys.end(), [&](const std::u16string& k) { return text::equalFolded(k, key); }))
                keys.push_back(key);
        return keys;
    }

    std::optional<std::string> refusal(const std::filesystem::path& path) const
    {
        const std::filesystem::path relative = path.lexically_relative(m_machine.root().folder());
        if (path.is_absolute() && !relative.empty() && *relative.begin() != "..")
            return m_machine.fileRefusal(path.parent_path());
        return std::nullopt;
    }

    // Where the value is in place again with the same bytes there is nothing to do; where another
    // value of that name stands, it is kept and undo fails.
    Result<std::string> restoreValue(const ValueRemoved& c)
    {
        Result<MachineFile*> found = file(c.registryFile);
        if (!found)
            return Failure{ found.error() };
        const std::u16string key = text::toUtf16(c.key);
        const RegistryValue value { text::toUtf16(c.name), c.type, c.data };
        std::string what = "restored the value " + c.name + " in " + c.key, declined;
        bool there = false;
        RegistrySource::Outcome outcome = (*found)->source->update(keysWith(**found, { key }), [&](RegistryEdit& keys) {
            if (std::optional<RegistryValue> old = keys.value(key, value.name)) {
                there = old->type == value.type && old->data == value.data;
                if (!there)
                    declined = "a value " + c.name + " is in " + c.key + " again; remove it first";
                return false;
            }
            return (keys.hasKey(key) || keys.createKey(key)) && keys.setValue(key, value, c.position.value_or(SIZE_MAX));
        });
        if (there && outcome.status == RegistrySource::Status::Declined)
            return what + " (it was there already)";
        if (Status status = statusOf(outcome, declined); !status)
            return Failure{ status.error() };
        return what;
    }

    Result<std::string> restoreFile(const FileRemoved& c)
    {
        if (auto refused = refusal(c.file))
            return Failure{ *refused };
        std::string what = "restored the file " + c.file.string();
        struct stat info {};
        if (::lstat(c.file.c_str(), &info) == 0) {
            auto bytes = readHostFile(c.file, MaxRestoredFile, Links::Refuse);
            if (bytes && std::equal(bytes->begin(), bytes->end(), c.bytes.begin(), c.bytes.end()))
                return what + " (it was there already)";
            return Failure{ c.file.string() + " exists again; remove it first" };
        }
        std::error_code made;
        std::filesystem::create_directories(c.file.parent_path(), made);
        std::string_view bytes(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
        if (int failed = replaceFile(c.file, bytes, Links::Refuse))
            return Failure{ "cannot write " + c.file.string() + ": " + std::strerror(failed) };
        return what;
    }

    Result<std::string> unaddValue(const ValueAdded& c)
    {
        Result<MachineFile*> found = file(c.registryFile);
        if (!found)
            return Failure{ found.error() };
        const std::u16string key = text::toUtf16(c.key), name = text::toUtf16(c.name), created = text::toUtf16(c.createdKey);
        bool gone = false;
        RegistrySource::Outcome outcome = (*found)->source->update(keysWith(**found, { key }), [&](RegistryEdit& keys) {
            gone = !keys.value(key, name);
            if (gone || !keys.deleteValue(key, name))
                return false;
            pruneEmptyKeys(keys, key, (*found)->ownKey(), created);
            return true;
        });
        const std::string what = "removed the added value " + c.name + " from " + c.key;
        if (gone && outcome.status == RegistrySource::Status::Declined)
            return what;
        if (Status status = statusOf(outcome, {}); !status)
            return Failure{ status.error() };
        return what;
    }

    // The folders made for the file go too, where they hold nothing else.
    Result<std::string> unaddFile(const FileAdded& c)
    {
        if (auto refused = refusal(c.file))
            return Failure{ *refused };
        if (::unlink(c.file.c_str()) != 0 && errno != ENOENT)
            return Failure{ "cannot remove " + c.file.string() + ": " + std::strerror(errno) };
        removeEmptyFolders(c.file.parent_path(), c.createdFolder);
        return "removed the added file " + c.file.string();
    }

    Result<std::string> unmoveValue(const ValueMoved& c)
    {
        Result<MachineFile*> found = file(c.registryFile);
        if (!found)
            return Failure{ found.error() };
        const std::u16string from = text::toUtf16(c.from), to = text::toUtf16(c.to);
        std::string declined;
        RegistrySource::Outcome outcome = (*found)->source->update(keysWith(**found, { from, to }), [&](RegistryEdit& keys) {
            const std::optional<RegistryTime> timeThen = timeOf(keys, from);
            if (!moveValue(keys, to, from, text::toUtf16(c.name), c.position.value_or(SIZE_MAX), declined))
                return false;
            restoreTime(keys, from, c, timeThen);
            pruneEmptyKeys(keys, to, (*found)->ownKey());
            return true;
        });
        if (Status status = statusOf(outcome, declined); !status)
            return Failure{ status.error() };
        return "moved the value " + c.name + " back to " + c.from;
    }

    Result<std::string> unmoveFile(const FileMoved& c)
    {
        for (const std::filesystem::path& path : { c.from, c.to })
            if (auto refused = refusal(path))
                return Failure{ *refused };
        std::string error;
        if (!moveFile(c.to, c.from, error))
            return Failure{ error };
        removeEmptyFolders(c.to.parent_path(), m_machine.disabledTop());
        return "moved " + c.to.string() + " back to " + c.from.string();
    }

    OpenedMachine& m_machine;
    const JournalRecord& m_record;
};

Result<std::string> takeBack(OpenedMachine& machine, const JournalledPart& part)
{
    if (part.decoded.problem == Decoded::Problem::UnknownKind)
        return Failure{ "the journal's newest change (" + part.record->kind + ") is of a kind this program cannot take back" };
    if (!part.decoded.change)
        return Failure{ "the journal's record " + part.record->id + " is damaged" };
    return std::visit(TakingBack(machine, *part.record), *part.decoded.change);
}

} // namespace

Result<std::vector<std::string>> undoLastChange(OpenedMachine& machine)
{
    const std::filesystem::path root = machine.root().folder();
    const JournalHistory history(root);
    std::optional<JournalHistory::Pending> pending
        = history.newest([&](const JournalRecord& group) { ChangeJournal::appendAlone(root, Undone{ group.id }); });
    if (!pending)
        return Failure{ "the journal holds no change to " + root.string() + " to take back" };
    std::vector<std::string> said;
    for (const JournalledPart* part : pending->parts) {
        Result<std::string> what = takeBack(machine, *part);
        if (!what) {
            std::string message = what.error();
            for (const std::string& line : said)
                message += "; " + line + " all the same";
            return Failure{ message };
        }
        ChangeJournal::appendAlone(root, Undone{ part->record->id });
        said.push_back(*what);
    }
    if (pending->parts.size() != 1 || pending->parts.front() != pending->whole)
        ChangeJournal::appendAlone(root, Undone{ pending->whole->record->id });
    return said;
}

} // namespace machine::startup
