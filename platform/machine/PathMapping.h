#pragma once

// Windows paths of the machine and host paths, both ways.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace machine {

class MachineRoot;

enum class PathError {
    None,
    InvalidName, // a component a Windows name cannot hold, an empty path, a relative path without a base
    NoSuchDrive,
    TooLong,
};

struct ResolvedPath {
    std::filesystem::path host; // every existing component as it is on disk; missing ones as given
    bool exists = false;        // the whole path names an existing entry
    bool parentExists = false;  // every component but the last exists and is a folder
    PathError error = PathError::None;
};

// Maps an absolute Windows path ("C:\windows\startm~1\programs\startup\x.Lnk") to the host.
ResolvedPath resolveWindowsPath(std::string_view windowsPath, const MachineRoot& root);

// Maps a host path to the Windows path that names it (through Z: when it lies outside every drive).
std::optional<std::string> toWindowsPath(const std::filesystem::path& hostPath, const MachineRoot& root);

// A host file name as a Windows name (characters a Windows name cannot hold moved to U+F000 + c),
// and back.
std::string hostNameToWindows(std::string_view hostName);
std::string windowsNameToHost(std::string_view windowsName);

} // namespace machine
