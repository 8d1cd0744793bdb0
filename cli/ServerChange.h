#pragma once

// A change to a prefix whose Wine server runs, made through that server: it holds the registry in
// memory and would write its files over any change made to them. The keys a change may touch are
// read from the server, the change is made to them, and what it altered goes back in one import.

#include "cli/Locations.h"

#include "machine/registry/RegistryFile.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// The keys as the running server of the prefix has them; nullopt where none can be reached or it
// does not answer.
std::optional<machine::RegistryFile> readThroughServer(const std::filesystem::path& prefix, Hive hive,
                                                       const std::vector<std::u16string>& keys);

// nullopt where no server of the prefix can be reached; else whether the change was made, with
// the reason in `error` where not.
std::optional<bool> changeThroughServer(const std::filesystem::path& prefix, Hive hive, const std::vector<std::u16string>& keys,
                                        const std::function<bool(machine::RegistryFile&)>& change, std::string& error);

} // namespace cli
