#pragma once

// The machine roots a user has: the Wine prefixes (WINEPREFIX, ~/.wine, and those that Bottles,
// Lutris, Steam (Proton), PlayOnLinux, Heroic, winetricks and CrossOver keep, also in their
// Flatpak homes; a folder counts when it holds a system.reg) and the Windows installations
// mounted on this machine. Each is named once, by the name its launcher shows for it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace machine::discovery {

struct FoundPrefix {
    std::filesystem::path folder;
    // The bottle's or the game's name as its launcher shows it; else the folder's own name (for
    // Proton's "pfx", the name of the folder that holds it).
    std::string name;
    // "WINEPREFIX", "wine", "bottles", "lutris", "steam", "playonlinux", "heroic", "winetricks",
    // "crossover" or "windows"; empty for a folder that no launcher keeps.
    std::string launcher;
};

// A launcher's file that was left out: not a regular file (a FIFO, a device), larger than such a
// file can be, unreadable, or not in the launcher's format. The prefixes it names may be missing.
struct SkippedFile {
    std::filesystem::path file;
    std::string reason;
};

struct Discovery {
    std::vector<FoundPrefix> roots;
    std::vector<SkippedFile> skipped;
};

Discovery discoverPrefixes(const std::filesystem::path& home, const std::string& winePrefix);

// The mount points of `mountTable` (the text of /proc/self/mountinfo) that are a Windows
// installation, the mount point itself and nothing below it. Only file systems a Windows system
// partition has are looked into: a look into a network, FUSE or automount point can hang on a
// peer that is gone or mount something, and pseudo file systems never hold one.
// With `only`, that mount point alone is looked into, as far as it would be among the rest.
std::vector<FoundPrefix> mountedInstallations(std::string_view mountTable, const std::filesystem::path* only = nullptr);

// The prefixes, then the mounted installations of this machine's mount table.
Discovery discoverRoots(const std::filesystem::path& home, const std::string& winePrefix);

// discoverRoots for this user: their home folder and the WINEPREFIX they run with.
Discovery discoverUserRoots();

// How `roots` name `folder`: its entry there, else the folder's own name and no launcher.
FoundPrefix describedAmong(const std::vector<FoundPrefix>& roots, const std::filesystem::path& folder);

// How discoverRoots names `folder` (as describedAmong of its roots), with a look at only what can
// name that folder: the launchers' files that name it, and the mount table's line of its mount.
FoundPrefix describeRoot(const std::filesystem::path& home, const std::string& winePrefix, const std::filesystem::path& folder);

} // namespace machine::discovery
