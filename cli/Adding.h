#pragma once

// What `add` makes: the checks of a value's name, the bytes of a StartUp link that starts a
// command and the writing of its file, the same for every kind of machine; and the value or link
// it puts into a Wine prefix.

#include "cli/Prefix.h"

#include <cstdint>
#include <filesystem>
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
// Writes the link's file, named `name`, into `folder` without following a link planted there;
// the file written, or nullopt with the reason.
std::optional<std::filesystem::path> writeLink(const std::filesystem::path& folder, const std::string& name,
                                               const std::vector<std::uint8_t>& bytes, std::string& error);

// The value, a REG_SZ holding `command`, or the link that starts it, added to `location` of the
// prefix and kept in the journal; false with the reason where it exists already or cannot be.
bool addValue(Prefix& prefix, const Location& location, const std::string& name, const std::string& command, std::string& error);
bool addLink(Prefix& prefix, const Location& location, std::string name, const std::string& command, std::string& error);

} // namespace cli
