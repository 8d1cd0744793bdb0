#pragma once

// Every kind of change the journal keeps, as typed records, with their encoding into journal lines
// and back. A record holds what undo needs to take its change back and to check first that what
// the change left is still there as it left it: a removal keeps the bytes it took, an addition
// and a move the type and bytes (or, for a file, the digest) of what they put in place.
//
// Registry files are named by their path below the machine's root ("system.reg", "user.reg",
// "Windows/System32/config/SOFTWARE", "Users/alice/NTUSER.DAT"), keys and value names in UTF-8.
// Older journals hold fewer fields of some kinds; they decode with those parts absent.

#include "machine/journal/JournalRecord.h"
#include "machine/registry/RegistryFile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace machine {

// The kinds as the journal's lines name them.
namespace journal_kind {
inline constexpr char ValueRemoved[] = "value-removed";
inline constexpr char FileRemoved[] = "file-removed";
inline constexpr char ValueAdded[] = "value-added";
inline constexpr char FileAdded[] = "file-added";
inline constexpr char ValueMoved[] = "value-moved";
inline constexpr char FileMoved[] = "file-moved";
inline constexpr char Undone[] = "undone";
inline constexpr char ChangeGroup[] = "change-group";
} // namespace journal_kind

namespace changes {

// fields: registry file, key, name, type (decimal) and, for a hive, the value's place among its
// key's (decimal); data: its bytes.
struct ValueRemoved {
    std::string registryFile, key, name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    std::optional<std::size_t> position;

    bool operator==(const ValueRemoved&) const = default;
};

// fields: the file's host path; data: its bytes.
struct FileRemoved {
    std::filesystem::path file;
    std::vector<std::uint8_t> bytes;

    bool operator==(const FileRemoved&) const = default;
};

// fields: registry file, key, name, the first key made for it (empty where none was), type;
// data: the bytes written. Older records end after the name or after the key made.
struct ValueAdded {
    std::string registryFile, key, name;
    std::string createdKey;
    std::optional<std::uint32_t> type; // with `data`; absent in older records
    std::vector<std::uint8_t> data;

    bool operator==(const ValueAdded&) const = default;
};

// fields: the file's host path, the first folder made for it (empty where none was), the digest
// of the bytes written (see ContentDigest). Older records end after the path or the folder.
struct FileAdded {
    std::filesystem::path file;
    std::filesystem::path createdFolder;
    std::string digest; // empty in older records

    bool operator==(const FileAdded&) const = default;
};

// fields: registry file, key it left, key it went to, name, its place in the key it left (empty
// where the file keeps no places), type, the time of the key it left before and after the move
// (`seconds:filetime`, empty where the file keeps no times); data: its bytes. Older records end
// after the name, the place or the type.
struct ValueMoved {
    std::string registryFile, from, to, name;
    std::optional<std::size_t> position;
    std::optional<std::uint32_t> type; // with `data`; absent in older records
    std::vector<std::uint8_t> data;
    // So that a value moved back into a key nothing else changed meanwhile leaves it as it was.
    std::optional<RegistryTime> timeBefore, timeAfter;

    bool operator==(const ValueMoved&) const = default;
};

// fields: the host path it left, the host path it went to, the digest of its bytes. Older records
// end after the second path.
struct FileMoved {
    std::filesystem::path from, to;
    std::string digest;

    bool operator==(const FileMoved&) const = default;
};

// fields: the id of the record taken back.
struct Undone {
    std::string id;

    bool operator==(const Undone&) const = default;
};

// fields: the ids of the records of one change that undo takes back together (a command given
// several entries); written after them.
struct ChangeGroup {
    std::vector<std::string> members;

    bool operator==(const ChangeGroup&) const = default;
};

using Change = std::variant<ValueRemoved, FileRemoved, ValueAdded, FileAdded, ValueMoved, FileMoved, Undone, ChangeGroup>;

// A record of the machine at `root` (its id and time are given when it is appended).
JournalRecord encode(const Change& change, const std::filesystem::path& root);

struct Decoded {
    enum class Problem { None, UnknownKind, Damaged };
    std::optional<Change> change;
    Problem problem = Problem::None;
};
Decoded decode(const JournalRecord& record);

} // namespace changes

} // namespace machine
