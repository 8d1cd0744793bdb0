#pragma once

// Finding the value or file that a LOCATION/NAME names: its exact name first, else the one name
// that Windows takes for the same (without regard to case).

#include "machine/registry/RegistryKeys.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine::startup {

std::optional<std::u16string> findValueName(const RegistryKeys& keys, std::u16string_view key, std::string_view name);
std::optional<std::u16string> findValueName(const std::vector<RegistryValue>& values, std::string_view name);
std::optional<std::filesystem::path> findFile(const std::filesystem::path& folder, std::string_view windowsName);

} // namespace machine::startup
