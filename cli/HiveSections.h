#pragma once

// The few keys of a registry file that the command line reads, parsed alone. A real prefix's
// system.reg is megabytes, and the sections of the keys asked for are a few lines of it: they are
// found by their section lines and given, with the file's header, to the registry file's parser.
// Changes always go through the whole file (RegistryStore).

#include "machine/registry/RegistryFile.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// nullopt with `error` set when the header or one of the sections is malformed.
std::optional<machine::RegistryFile> parseSections(std::string_view text, const std::vector<std::u16string>& keys,
                                                   std::string& error);

} // namespace cli
