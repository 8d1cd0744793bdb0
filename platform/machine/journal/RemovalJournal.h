#pragma once

// What was removed from a machine, and the other changes made to it, kept so that the last one can
// be taken back. One append-only file for every machine of the user, each record naming its machine
// by the root folder: $XDG_STATE_HOME/pellomarch/journal (by default ~/.local/state/pellomarch/).
// Only its owner may read it, since a removed value may hold a command line with a password.
// It stays below MaxSize by dropping its oldest records: when the file would pass half of it, it
// becomes the older half, "journal.1" beside it (replacing the one before), and a new file begins.
// That costs a rename, where rewriting the kept records would cost a flush of all of them. A change
// whose records pass half the bound on their own is kept whole all the same, in the file as it
// stands, which becomes the older half at the next append: no removal is dropped for its size.
//
// Its folder and files are the user's own and written by nobody else, and none is reached through
// a link: a journal that is not so is neither read nor written, since undo writes and removes what
// its records name.

#include "machine/journal/ChangeRecords.h"
#include "machine/journal/JournalRecord.h"
#include "machine/registry/RegistryFile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

// Records made one at a time, as the removals come, and appended together with one write and one
// flush. Each gets its id and time when it is added; records of one root, one registry file and
// one key share their encoded forms, made once.
class JournalBatch {
public:
    // Gives the record its id, time and canonical root, and adds it.
    void add(JournalRecord& record);
    // Adds the record of the value `name` of `key` in `file`, the registry file at `registryFile`,
    // as it is just before its removal; false, adding nothing, where `file` holds no such value.
    bool addValue(const std::filesystem::path& registryFile, const RegistryFile& file, std::u16string_view key,
                  std::u16string_view name);
    // The same with the key already looked up in `file`.
    bool addValue(const std::filesystem::path& registryFile, const RegistryFile& file, const RegistryFile::Key& key,
                  std::u16string_view name);
    // Takes back the record added last (its removal was not made after all).
    void dropLast();

    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    std::size_t bytes() const { return m_lines.size(); }
    void clear();

private:
    friend class RemovalJournal;
    void beginLine();
    const std::string& rootField(const std::filesystem::path& root);

    std::string m_lines;
    std::size_t m_count = 0;
    std::size_t m_lastLine = 0;
    std::string m_stem;
    std::int64_t m_time = 0;
    std::filesystem::path m_givenRoot; // and its canonical form, escaped
    std::filesystem::path m_canonicalRoot;
    std::string m_rootField;
    // The registry file and key of the last value, and the fields before its name that its
    // line shares with the next ones of that key.
    std::string m_registryFile;
    std::u16string m_key;
    std::string m_sharedFields;
    std::string m_name; // reused for each value's name
};

class RemovalJournal {
public:
    static constexpr std::size_t MaxSize = 4u << 20;
    // The most one change may keep: a removal whose records pass it is not made.
    static constexpr std::size_t MaxBatch = 192u << 20;
    // The largest file whose removal is kept (as hex, within MaxBatch); a larger one is not removed.
    static constexpr std::size_t MaxKeptFile = 64u << 20;

    // $XDG_STATE_HOME/pellomarch/journal, or ~/.local/state/pellomarch/journal.
    static std::filesystem::path defaultFile();

    explicit RemovalJournal(std::filesystem::path file = defaultFile());

    const std::filesystem::path& file() const { return m_file; }
    // Where the older half of the records is kept.
    std::filesystem::path olderFile() const;

    // Appends the record, flushed to disk before it returns; false (errno set, problem() saying
    // why) when it cannot.
    bool append(JournalRecord& record) const;
    // Appends the batch's records with one write and one flush.
    bool append(const JournalBatch& batch) const;
    // The whole records of one machine, oldest first (the older half's, then the file's). A torn
    // last line, as a crash in the middle of an append leaves, is no record. None where the journal
    // cannot be read or trusted: problem() says why.
    std::vector<JournalRecord> records(const std::filesystem::path& root) const;
    // Whether an append can be made now, as far as the folder and files tell (a full disk tells
    // only at the append); problem() says why not.
    bool canAppend() const;
    // Why the last append or read failed, for a person ("... belongs to user 1001, not to you");
    // empty where it did not, and for a journal that does not exist yet.
    const std::string& problem() const { return m_problem; }

    // Kept by the Windows functions just before they remove a value of a hive of a Windows
    // installation at `root` (`value` stood at `position` in `key`) or a file: where the record
    // cannot be written, why (naming the journal), and then the removal must not be made.
    static std::optional<std::string> hiveValueRemoving(const std::filesystem::path& root, const std::filesystem::path& hive,
                                                        std::u16string_view key, const RegistryValue& value, std::size_t position);
    static std::optional<std::string> fileRemoving(const std::filesystem::path& root, const std::filesystem::path& hostFile);

private:
    static std::optional<std::string> appendedOrWhyNot(JournalRecord& record);

    std::filesystem::path m_file;
    mutable std::string m_problem;
};

} // namespace machine
