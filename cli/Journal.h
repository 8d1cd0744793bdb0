#pragma once

// The changes this program makes, kept in the machine's journal beside the removals of the
// Windows functions, so that undo can take the newest back.

#include "cli/Prefix.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli::change_kind {
// fields: registry file name, key, value name
inline constexpr char ValueAdded[] = "value-added";
// fields: host path
inline constexpr char FileAdded[] = "file-added";
// fields: registry file name, key it left, key it went to, value name
inline constexpr char ValueMoved[] = "value-moved";
// fields: host path it left, host path it went to
inline constexpr char FileMoved[] = "file-moved";
// fields: the id of the record taken back
inline constexpr char Undone[] = "undone";
} // namespace cli::change_kind

namespace cli {

// Appends a record for the prefix; a journal that cannot be written leaves the change done and
// says on standard error that undo will not know it.
void journalChange(const Prefix& prefix, const char* kind, std::vector<std::string> fields);

// Removes a file of the prefix once the journal keeps its bytes for undo, as DeleteFileA does.
bool removeJournalledFile(const Prefix& prefix, const std::filesystem::path& file, std::string& error);

std::string hiveFileName(Hive hive);
std::optional<Hive> hiveOfFileName(std::string_view name);

} // namespace cli
