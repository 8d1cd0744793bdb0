#pragma once

// The mounts of this machine as the kernel lists them in /proc/self/mountinfo.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace machine::discovery {

struct Mount {
    std::string device;             // major:minor
    std::string root;               // the folder of the file system mounted there ("/" for all of it)
    std::filesystem::path point;    // where it is mounted, its octal escapes decoded
    std::string type;               // "ntfs3", "fuseblk", "proc", ...
};

// The mounts of a mountinfo text, in its order; lines that do not parse are left out.
std::vector<Mount> parseMountTable(std::string_view text);

} // namespace machine::discovery
