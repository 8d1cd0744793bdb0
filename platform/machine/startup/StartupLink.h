#pragma once

// The StartUp link that `add` makes: its file name, the bytes of a link that starts a command, the
// same for every kind of machine, and the command a link shows.

#include "machine/startup/Outcome.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace machine::startup {

class OpenedMachine;

// A link's file name: ".lnk" added where `name` has no such ending; the reason where it cannot be
// a file name.
Result<std::string> linkName(std::string name);

// The link for `command`, its target found through the machine's drives; the reason where the
// command names no program or is too long. `name` is the link's file name.
Result<std::vector<std::uint8_t>> startupLink(const OpenedMachine& machine, const std::string& name, const std::string& command);

// Writes the link's file, named `name`, into `folder` without following a link planted there.
Result<std::filesystem::path> writeLink(const std::filesystem::path& folder, const std::string& name,
                                        const std::vector<std::uint8_t>& bytes);

// The command of a link: its target (quoted where it holds a blank) and its arguments.
std::string linkCommand(const std::string& target, const std::string& arguments);

} // namespace machine::startup
