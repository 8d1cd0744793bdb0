#pragma once

// Folders that old programs name by their Windows 95 place and that the machine really keeps
// elsewhere, as later Windows keeps junctions for them: in a Wine prefix without a
// `<windir>\Start Menu`, that folder stands for the user's Start Menu, and its `Programs\StartUp`
// for the user's StartUp folder, the one Wine's boot runs; in an offline Windows installation it
// stands for the machine-wide Start Menu, `ProgramData\Microsoft\Windows\Start Menu`. They exist
// only in the path mapping: nothing is made on disk until something is written there.
//
// Which folders they stand for is worked out when the machine is opened (MachineRoot::junctions,
// by the startup set's rule for a StartUp folder), never while a path is being mapped.

#include "machine/paths/PathMapping.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace machine {

class MachineRoot;
struct ResolvedPath;

// A folder of the machine by its Windows path and its host folder (which may not exist yet).
struct MachineFolder {
    std::string windowsPath;
    std::filesystem::path host;

    bool operator==(const MachineFolder&) const = default;
};

struct JunctionTable {
    // The host folder in which "Start Menu" is a junction; empty where the machine has none.
    std::filesystem::path windowsFolder;
    MachineFolder startMenu;
    // What its Programs\StartUp stands for, where that is not the Start Menu's own (a Wine prefix).
    std::optional<MachineFolder> startUp;
    // The machine's folders as they were when the table was made, for the other folders that the
    // registry names (see StartUpFolders).
    std::optional<MachineBounds> bounds;
};

struct JunctionTarget {
    std::filesystem::path folder; // the host folder the junction stands for; may not exist yet
    std::size_t components = 0;   // how many of the path's components it takes
};

// The junction that `components` (the rest of a path, from its first component on) name in the
// existing host folder `folder`, where that folder holds no entry of that name.
std::optional<JunctionTarget> junctionAt(const std::filesystem::path& folder,
                                         std::span<const std::string_view> components, const MachineRoot& root);

// Makes the missing target folder of a junction that `resolved` passes through, before a write
// into it. 0, or the errno of the folder that could not be made.
int createJunctionTarget(const ResolvedPath& resolved);

} // namespace machine
