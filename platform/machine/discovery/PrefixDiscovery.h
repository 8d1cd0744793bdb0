#pragma once

// The machine roots a user has: the Wine prefixes (WINEPREFIX, ~/.wine, and those that Bottles,
// Lutris, Steam (Proton) and PlayOnLinux keep; a folder counts when it holds a system.reg) and the
// Windows installations mounted on this machine. Each is named once.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct FoundPrefix {
    std::filesystem::path folder;
    std::string source; // "WINEPREFIX", "wine", "bottles", "lutris", "steam", "playonlinux", "windows"
};

std::vector<FoundPrefix> discoverPrefixes(const std::filesystem::path& home, const std::string& winePrefix);

// The mount points of `mountTable` (the text of /proc/self/mountinfo) that are a Windows
// installation, the mount point itself and nothing below it. Only file systems a Windows system
// partition has are looked into: a look into a network, FUSE or automount point can hang on a
// peer that is gone or mount something, and pseudo file systems never hold one.
std::vector<FoundPrefix> mountedInstallations(std::string_view mountTable);

// The prefixes, then the mounted installations of this machine's mount table.
std::vector<FoundPrefix> discoverRoots(const std::filesystem::path& home, const std::string& winePrefix);

} // namespace cli
