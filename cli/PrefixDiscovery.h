#pragma once

// The Wine prefixes a user has: WINEPREFIX, ~/.wine, and those that Bottles, Lutris, Steam (Proton)
// and PlayOnLinux keep. A folder counts when it holds a system.reg; each is named once.

#include <filesystem>
#include <string>
#include <vector>

namespace cli {

struct FoundPrefix {
    std::filesystem::path folder;
    std::string source; // "WINEPREFIX", "wine", "bottles", "lutris", "steam", "playonlinux"
};

std::vector<FoundPrefix> discoverPrefixes(const std::filesystem::path& home, const std::string& winePrefix);

} // namespace cli
