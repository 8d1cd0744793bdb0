#pragma once

// The one rule for where a machine's StartUp folders are, which the window's path mapping (its
// junctions) and the command line both follow.
//
// In a Wine prefix, the user's Start Menu and StartUp folder are the ones user.reg names under
// Shell Folders ("Start Menu", "Startup"), and the machine's common StartUp folder the one
// system.reg names there ("Common Startup"), where the value names a folder within the prefix: in
// its folder or on one of its drives but the host root, links followed. A value naming a host
// folder through Z: would let a prefix's registry aim this program's writes anywhere on the host,
// so it counts only where it lands inside the prefix; a value that names nothing usable is left
// for Wine's default place, C:\users\<user>\AppData\Roaming\Microsoft\Windows\Start Menu[\Programs\StartUp]
// or C:\ProgramData\Microsoft\Windows\Start Menu\Programs\StartUp.
//
// A machine that has a real `<windir>\Start Menu` (our own) keeps its StartUp folder there; an
// offline Windows installation's `<windir>\Start Menu` stands for its machine-wide Start Menu.

#include "machine/paths/Junctions.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace machine {
class MachineRoot;
class RegistryKeys;
} // namespace machine

namespace machine::startup {

// The folder that the Shell Folders value `name` of `keys` (the Shell Folders key of the file
// that names it; null where the file cannot be read) names within the machine; else the one
// `fallback` names (asked for only then); nullopt where neither lies within the machine.
std::optional<MachineFolder> shellFolder(const MachineRoot& root, const RegistryKeys* keys, std::u16string_view name,
                                         const std::function<std::string()>& fallback);

// The machine's junctions, from user.reg as it is on disk (see MachineRoot::junctions).
JunctionTable junctionTable(const MachineRoot& root);

// The user's StartUp folder of a Wine prefix or a machine of our own: the one the window's
// Startup category shows, `<windir>\Start Menu\Programs\StartUp` through the junctions, named by
// the Windows path the registry gives it.
MachineFolder userStartUp(const MachineRoot& root);
// The common StartUp folder of a Wine prefix; `machineKeys` holds system.reg's Shell Folders.
std::optional<MachineFolder> commonStartUp(const MachineRoot& root, const RegistryKeys* machineKeys);

// The key that holds the Shell Folders values, in user.reg and in system.reg.
std::u16string shellFoldersKey();

} // namespace machine::startup
