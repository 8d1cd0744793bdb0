#pragma once

// Every entry of one prefix, enabled and disabled, in the order of the locations table.

#include "Entry.h"
#include "Prefix.h"

#include <optional>
#include <string>
#include <vector>

namespace cli {

std::optional<std::vector<Entry>> listEntries(Prefix& prefix, std::string& error);

// The command of a link: its target (quoted where it holds a blank) and its arguments.
std::string linkCommand(const std::string& target, const std::string& arguments);

} // namespace cli
