#pragma once

// The target a link's SetPath is given, the way a user types it, made into the full path the link
// keeps.

#include <string>
#include <string_view>

namespace machine {
class MachineRoot;
}

namespace win::detail {

struct LinkTarget {
    std::string path;    // full, or empty for an empty name
    bool exists = false; // a file or folder is there
};

// Surrounding quotes go, '/' becomes '\', and runs of backslashes collapse to one (a leading pair,
// a network name, stays); "." and ".." parts are taken out, a ".." above a drive's root staying at
// the root. A bare name (no folder, no drive) is looked for in C:\windows\system32, C:\windows,
// the folders of the machine's PATH (HKLM\...\Session Manager\Environment), those of the user's
// (HKCU\Environment), then in the current folder; any other name is made absolute against the
// current folder. Only %SystemRoot% and %windir% are expanded in a PATH; a folder naming any other
// variable is skipped. Where the name as given is missing, the extensions of the machine's PATHEXT
// (.COM;.EXE;.BAT;.CMD without one) are tried in turn, and a name so completed takes its file's own
// spelling. The drive letter is upper case. A target found nowhere keeps the full form of the name
// as given.
LinkTarget normaliseLinkTarget(std::string_view typed, const machine::MachineRoot& root);

} // namespace win::detail
