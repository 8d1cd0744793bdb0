// `undo`: the newest change not yet taken back, taken back whole, each part marked in the journal
// as taken back. A part whose entry another program changed since refuses the whole, and nothing
// is taken back.

#include "machine/startup/Operations.h"

#include "machine/files/FileReplace.h"
#include "machine/paths/PathMapping.h"
#include "machine/registry/RegistryText.h"
#include "machine/startup/ChangeJournal.h"
#include "machine/startup/ChangedSince.h"
#include "machine/startup/DisabledStore.h"
#include "machine/startup/FolderMaking.h"
#include "machine/startup/JournalHistory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <type_traits>
#include <unistd.h>

namespace machine::startup {

namespace text = registry_text;
using namespace changes;

namespace {

bool below(const std::filesystem::path& path, const std::filesystem::path& top)
{
    return std::mismatch(top.begin(), top.end(), path.begin(), path.end()).first == top.end();
}

// Takes back one part of a change, or with `checkOnly` only tells whether it may be.
class TakingBack {
public:
    TakingBack(OpenedMachine& machine, const JournalRecord& record, bool checkOnly)
        : m_machine(machine)
        , m_record(record)
        , m_checkOnly(checkOnly)
    {
    }

    Result<std::string> operator()(const ValueRemoved& c)
    {
        const std::u16string key = text::toUtf16(c.key);
        return onValues(c, c.registryFile, { key }, "restored the value " + c.name + " in " + c.key, " (it was there already)",
                        [&](RegistryEdit& keys) {
                            const RegistryValue value { text::toUtf16(c.name), c.type, c.data };
                            return (keys.hasKey(key) || keys.createKey(key)) && keys.setValue(key, value, c.position.value_or(SIZE_MAX));
                        });
    }

    Result<std::string> operator()(const ValueAdded& c)
    {
        const std::u16string key = text::toUtf16(c.key);
        return onValues(c, c.registryFile, { key }, "removed the added value " + c.name + " from " + c.key, " (it was gone already)",
                        [&](RegistryEdit& keys, MachineFile& file) {
                            if (!keys.deleteValue(key, text::toUtf16(c.name)))
                                return false;
                            pruneEmptyKeys(keys, key, file.ownKey(), text::toUtf16(c.createdKey));
                            return true;
                        });
    }

    Result<std::string> operator()(const ValueMoved& c)
    {
        const std::u16string from = text::toUtf16(c.from), to = text::toUtf16(c.to);
        std::string declined;
        return onValues(c, c.registryFile, { from, to }, "moved the value " + c.name + " back to " + c.from, " (it was there already)",
                        [&](RegistryEdit& keys, MachineFile& file) {
                            const std::optional<RegistryTime> timeThen = timeOf(keys, from);
                            if (!moveValue(keys, to, from, text::toUtf16(c.name), c.position.value_or(SIZE_MAX), declined))
                                return false;
                            restoreTime(keys, from, c, timeThen);
                            pruneEmptyKeys(keys, to, file.ownKey());
                            return true;
                        });
    }

    Result<std::string> operator()(const FileRemoved& c)
    {
        return onFiles(c, { c.file }, "restored the file " + c.file.string(), " (it was there already)", [&]() -> Status {
            std::error_code made;
            std::filesystem::create_directories(c.file.parent_path(), made);
            std::string_view bytes(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
            if (int failed = replaceFile(c.file, bytes, Links::Refuse))
                return Failure{ "cannot write " + c.file.string() + ": " + std::strerror(failed) };
            return success();
        });
    }

    // The folders made for the file go too, where they hold nothing else.
    Result<std::string> operator()(const FileAdded& c)
    {
        Result<std::string> done = onFiles(c, { c.file }, "removed the added file " + c.file.string(), " (it was gone already)", [&]() -> Status {
            if (::unlink(c.file.c_str()) != 0 && errno != ENOENT)
                return Failure{ "cannot remove " + c.file.string() + ": " + std::strerror(errno) };
            return success();
        });
        if (done && !m_checkOnly)
            removeEmptyFolders(c.file.parent_path(), createdFolderOf(c));
        return done;
    }

    Result<std::string> operator()(const FileMoved& c)
    {
        Result<std::string> done = onFiles(c, { c.from, c.to }, "moved " + c.to.string() + " back to " + c.from.string(),
                                           " (it was there already)", [&]() -> Status {
                                               std::string error;
                                               if (!moveFile(c.to, c.from, error))
                                                   return Failure{ error };
                                               return success();
                                           });
        if (done && !m_checkOnly)
            removeEmptyFolders(c.to.parent_path(), m_machine.disabledTop());
        return done;
    }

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

    // The keys a change of `more` in `file` may touch: the startup set's and those, each once.
    std::vector<std::u16string> keysWith(const MachineFile& file, std::initializer_list<std::u16string> more) const
    {
        std::vector<std::u16string> keys = m_machine.keysOf(file);
        for (const std::u16string& key : more)
            if (std::none_of(keys.begin(), keys.end(), [&](const std::u16string& k) { return text::equalFolded(k, key); }))
                keys.push_back(key);
        return keys;
    }

    // Asks whether the entry is as the change left it, on the keys as read where only checking,
    // else again under the file's lock, and makes `change` there only then.
    template <typename Change, typename Edit>
    Result<std::string> onValues(const Change& c, const std::string& registryFile, std::initializer_list<std::u16string> keys,
                                 const std::string& what, const char* already, const Edit& change)
    {
        Result<MachineFile*> found = file(registryFile);
        if (!found)
            return Failure{ found.error() };
        MachineFile& machineFile = **found;
        Verdict verdict;
        if (m_checkOnly) {
            Result<std::shared_ptr<const RegistryKeys>> read = m_machine.read(machineFile);
            if (!read)
                return Failure{ read.error() };
            verdict = changedSince(**read, c);
            if (verdict.kind == Verdict::Refused)
                return Failure{ verdict.why };
            return what;
        }
        std::string declined;
        RegistrySource::Outcome outcome = machineFile.source->update(keysWith(machineFile, keys), [&](RegistryEdit& edit) {
            verdict = changedSince(edit, c);
            declined = verdict.why;
            if (verdict.kind != Verdict::TakeBack)
                return false;
            if constexpr (std::is_invocable_v<Edit, RegistryEdit&, MachineFile&>)
                return change(edit, machineFile);
            else
                return change(edit);
        });
        if (verdict.kind == Verdict::AsUndoLeaves && outcome.status == RegistrySource::Status::Declined)
            return what + already;
        if (Status status = statusOf(outcome, declined); !status)
            return Failure{ status.error() };
        return what;
    }

    template <typename Change>
    Result<std::string> onFiles(const Change& c, std::initializer_list<std::filesystem::path> paths, const std::string& what,
                                const char* already, const std::function<Status()>& change)
    {
        for (const std::filesystem::path& path : paths)
            if (auto refused = refusal(path))
                return Failure{ *refused };
        Verdict verdict = changedSince(c);
        if (verdict.kind == Verdict::Refused)
            return Failure{ verdict.why };
        if (m_checkOnly)
            return what;
        if (verdict.kind == Verdict::AsUndoLeaves)
            return what + already;
        if (Status changed = change(); !changed)
            return Failure{ changed.error() };
        return what;
    }

    // A record may only name files of the machine it belongs to: in its folder or on its drives, or
    // in the folder of ours where its disabled files wait. Anything else is refused, whoever wrote
    // the record.
    std::optional<std::string> refusal(const std::filesystem::path& path) const
    {
        const std::filesystem::path normal = path.lexically_normal();
        if (!path.is_absolute() || !normal.has_filename() || !(withinMachine(normal) || withinDisabledStore(normal)))
            return "the journal's record " + m_record.id + " names " + path.string() + ", which lies outside "
                + m_machine.root().folder().string() + "; nothing was changed";
        return m_machine.fileRefusal(normal.parent_path());
    }

    bool withinMachine(const std::filesystem::path& path) const
    {
        if (!m_bounds)
            m_bounds.emplace(m_machine.root());
        return m_bounds->contains(path.parent_path());
    }

    bool withinDisabledStore(const std::filesystem::path& path) const
    {
        std::error_code error;
        const std::filesystem::path top = std::filesystem::weakly_canonical(m_machine.disabledTop(), error);
        if (error)
            return false;
        const std::filesystem::path folder = std::filesystem::weakly_canonical(path.parent_path(), error);
        return !error && below(folder, top);
    }

    // The first folder made for an added file goes with it only where it lies within the machine
    // and holds that file.
    std::filesystem::path createdFolderOf(const FileAdded& c) const
    {
        const std::filesystem::path made = c.createdFolder.lexically_normal();
        if (made.empty() || !withinMachine(made) || !below(c.file.lexically_normal(), made))
            return {};
        return made;
    }

    OpenedMachine& m_machine;
    const JournalRecord& m_record;
    const bool m_checkOnly;
    mutable std::optional<MachineBounds> m_bounds;
};

Result<std::string> takeBack(OpenedMachine& machine, const JournalledPart& part, bool checkOnly)
{
    if (part.decoded.problem == Decoded::Problem::UnknownKind)
        return Failure{ "the journal's newest change (" + part.record->kind + ") is of a kind this program cannot take back" };
    if (!part.decoded.change)
        return Failure{ "the journal's record " + part.record->id + " is damaged" };
    return std::visit(TakingBack(machine, *part.record, checkOnly), *part.decoded.change);
}

// Takes back the parts, each only once all of them were found as their change left them.
Result<std::vector<std::string>> takeBackWhole(OpenedMachine& machine, const std::vector<const JournalledPart*>& whole)
{
    const std::filesystem::path root = machine.root().folder();
    machine.forget();
    for (const JournalledPart* part : whole)
        if (Result<std::string> may = takeBack(machine, *part, true); !may)
            return Failure{ may.error() };
    std::vector<std::string> said;
    for (const JournalledPart* part : whole) {
        Result<std::string> what = takeBack(machine, *part, false);
        if (!what) {
            std::string message = what.error();
            for (const std::string& line : said)
                message += "; " + line + " all the same";
            return Failure{ message };
        }
        ChangeJournal::appendAlone(root, Undone{ part->record->id });
        said.push_back(*what);
    }
    return said;
}

} // namespace

Result<std::vector<std::string>> undoLastChange(OpenedMachine& machine)
{
    const std::filesystem::path root = machine.root().folder();
    const JournalHistory history(root);
    if (!history.problem().empty())
        return Failure{ history.problem() + "; nothing was changed" };
    std::optional<JournalHistory::Pending> pending
        = history.newest([&](const JournalRecord& group) { ChangeJournal::appendAlone(root, Undone{ group.id }); });
    if (!pending)
        return Failure{ "the journal holds no change to " + root.string() + " to take back" };
    Result<std::vector<std::string>> said = takeBackWhole(machine, pending->parts);
    if (said && (pending->parts.size() != 1 || pending->parts.front() != pending->whole))
        ChangeJournal::appendAlone(root, Undone{ pending->whole->record->id });
    return said;
}

} // namespace machine::startup
