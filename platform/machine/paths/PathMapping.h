#pragma once

// Windows paths of the machine and host paths, both ways.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    bool linkLeavesMachine = false; // the entry is a link to outside the machine: not to be written through
    bool throughLink = false;       // an existing component, the last one included, is a link
    PathError error = PathError::None;
    // A junction's target folder that the path passes through and that does not exist yet: it
    // counts as there, and is made on the first write (createJunctionTarget).
    std::filesystem::path createOnWrite;
};

// Whether the path passes through the machine's compatibility junctions (see Junctions); they are
// worked out from paths that do not.
enum class Junctions { Follow, Ignore };

// Maps an absolute Windows path ("C:\windows\startm~1\programs\startup\x.Lnk") to the host.
ResolvedPath resolveWindowsPath(std::string_view windowsPath, const MachineRoot& root, Junctions junctions = Junctions::Follow);

// Whether a host path, links followed, lies within the machine: in its root folder or on one of its
// drives, the drive that is the host root itself (Z:) not counted.
bool insideMachine(const std::filesystem::path& host, const MachineRoot& root);

// The same for many paths, the machine's folders found once.
class MachineBounds {
public:
    explicit MachineBounds(const MachineRoot& root);
    bool contains(const std::filesystem::path& host) const;
    // The same for a path as it was mapped, which says whether it passed a link.
    bool contains(const ResolvedPath& resolved) const;

private:
    struct Folder {
        std::filesystem::path spelt, canonical; // never the host root
    };
    std::vector<Folder> m_folders;
};

// A Windows path made absolute as the file functions take it: relative to the process's current
// folder (shown as a Windows path), "\x" on that folder's drive, "C:x" from the root of C:.
// nullopt for a network path or a current folder outside every drive.
std::optional<std::string> absoluteWindowsPath(std::string_view path, const MachineRoot& root);

// Maps a host path to the Windows path that names it (through Z: when it lies outside every drive).
std::optional<std::string> toWindowsPath(const std::filesystem::path& hostPath, const MachineRoot& root);

// The short (8.3) form of an existing path: each component by its short name where it has one,
// else as it is. `resolved` is what resolveWindowsPath gave for `windowsPath`.
std::string shortPathName(std::string_view windowsPath, const ResolvedPath& resolved, const MachineRoot& root);

// A host file name as a Windows name (characters a Windows name cannot hold moved to U+F000 + c),
// and back.
std::string hostNameToWindows(std::string_view hostName);
std::string windowsNameToHost(std::string_view windowsName);

} // namespace machine
