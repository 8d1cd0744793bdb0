#pragma once

// What `add` makes, the same for every kind of machine: the checks of a value's name, and the
// bytes of a StartUp link that starts a command.

#include "Prefix.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

bool checkValueName(const std::string& name, std::string& error);

// A link's file name: ".lnk" added where `name` has no such ending; false with the reason where
// it cannot be a file name.
bool linkName(std::string& name, std::string& error);
// The link for `command`, its target found through the machine's drives; nullopt with the reason
// where the command names no program or is too long.
std::optional<std::vector<std::uint8_t>> startupLink(const Prefix& prefix, const std::string& name, const std::string& command,
                                                     std::string& error);

} // namespace cli
