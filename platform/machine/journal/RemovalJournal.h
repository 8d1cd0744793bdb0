#pragma once

// What was removed from a machine, and the other changes made to it, kept so that the last one can
// be taken back. One append-only file for every machine of the user, each record naming its machine
// by the root folder: $XDG_STATE_HOME/pellomarch/journal (by default ~/.local/state/pellomarch/).
// Only its owner may read it, since a removed value may hold a command line with a password.
// It stays below MaxSize by dropping its oldest records: when the file would pass half of it, it
// becomes the older half, "journal.1" beside it (replacing the one before), and a new file begins.
// That costs a rename, where rewriting the kept records would cost a flush of all of them.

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
    // A removed file larger than this is not kept (its removal still happens).
    static constexpr std::size_t MaxKeptFile = 1u << 20;

    // $XDG_STATE_HOME/pellomarch/journal, or ~/.local/state/pellomarch/journal.
    static std::filesystem::path defaultFile();

    explicit RemovalJournal(std::filesystem::path file = defaultFile());

    const std::filesystem::path& file() const { return m_file; }
    // Where the older half of the records is kept.
    std::filesystem::path olderFile() const;

    // Appends the record, flushed to disk before it returns; false (errno set) when it cannot.
    bool append(JournalRecord& record) const;
    // Appends the batch's records with one write and one flush.
    bool append(const JournalBatch& batch) const;
    // The whole records of one machine, oldest first (the older half's, then the file's). A torn
    // last line, as a crash in the middle of an append leaves, is no record.
    std::vector<JournalRecord> records(const std::filesystem::path& root) const;

    // Kept by the Windows functions just before they remove a value (from `file`, the registry file
    // as the process has it; null keeps nothing) or a file. A journal that cannot be written never
    // stops the removal.
    static void valueRemoving(const std::filesystem::path& registryFile, const RegistryFile* file,
                              std::u16string_view key, std::u16string_view name);
    // The same for a hive of a Windows installation at `root`: `value` stood at `position` in `key`.
    static void hiveValueRemoving(const std::filesystem::path& root, const std::filesystem::path& hive,
                                  std::u16string_view key, const RegistryValue& value, std::size_t position);
    static void fileRemoving(const std::filesystem::path& root, const std::filesystem::path& hostFile);

private:
    std::filesystem::path m_file;
};

} // namespace machine
