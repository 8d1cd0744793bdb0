#pragma once

// Disabling without deleting. Wine ignores the StartupApproved marks of later Windows, so a
// disabled entry must leave the places that boots read: a value moves to the key
// Software\Pellomarch\Disabled\<location> of its own registry file, a file to the folder
// pellomarch-disabled/<location>/ of the prefix, beside drive_c where no Windows path reaches.
// Either keeps its name, type and bytes, and enable moves it back.

#include "cli/Entry.h"
#include "cli/Prefix.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace cli {

bool setEnabled(Prefix& prefix, const EntryReference& entry, bool enabled, std::string& error);

// One value from key `from` to key `to` of a registry file, in one write; fails where `to` holds a
// value of that name already.
bool moveValue(Prefix& prefix, Hive hive, std::u16string_view from, std::u16string_view to, std::u16string_view name,
               std::string& error);
// A file to a new path (its folder made where missing); fails where that path exists.
bool moveFile(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);

} // namespace cli
