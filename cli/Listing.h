#pragma once

// Every entry of one prefix, enabled and disabled, in the order of the locations table.

#include "cli/Entry.h"
#include "cli/Prefix.h"

#include "machine/hive/Hive.h"

#include <optional>
#include <string>
#include <vector>

namespace cli {

std::optional<std::vector<Entry>> listEntries(Prefix& prefix, std::string& error);

// The entries of a place of an offline Windows installation (where REG_EXPAND_SZ starts too),
// enabled and disabled, `user` naming the profile of a per-user place.
void listValues(Prefix& prefix, const std::string& user, const Location& location, const machine::Hive& hive,
                std::vector<Entry>& out);
void listFiles(Prefix& prefix, const std::string& user, const Location& location, const std::filesystem::path& host,
               const std::string& windowsFolder, std::vector<Entry>& out);

// The command of a link: its target (quoted where it holds a blank) and its arguments.
std::string linkCommand(const std::string& target, const std::string& arguments);

} // namespace cli
