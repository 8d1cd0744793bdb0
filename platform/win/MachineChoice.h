#pragma once

// Not Windows functions: the choice of the machine this process works on, for the window's
// Machine menu. Both front ends follow the same choice: the machine chosen here is the one the
// next start of either opens where neither PELLOMARCH_ROOT nor WINEPREFIX is set.

#include <string>

namespace win {

// The host folder of the machine this process works on; empty where there is none.
std::string MachineRootFolder();

// The host folder of the machine the program keeps for itself, made when it is first chosen;
// empty where no data folder is known.
std::string OwnMachineFolder();

// Makes the machine in `folder` (a Wine prefix, an offline Windows installation or the program's
// own) the one this process works on from now on. Every registry key still open is closed first,
// writing what it deferred, so that no handle outlives its machine, and the hives of the machine
// left are let go, so that its drive can be unmounted. False, with the reason naming
// the folder in *reason, where the folder holds no machine: nothing is made there, and the machine
// stays the one it was.
bool SwitchMachineRoot(const std::string& folder, std::string* reason = nullptr);

// What the start has to tell the user about the machine it opened (the machine chosen last is no
// longer one, and which it opened instead), once per process; empty otherwise.
std::string TakeMachineRootNotice();

} // namespace win
