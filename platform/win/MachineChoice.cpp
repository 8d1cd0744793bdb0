#include "win/MachineChoice.h"

#include "machine/root/MachineRoot.h"
#include "win/OpenKey.h"

namespace win {

std::string MachineRootFolder()
{
    const machine::MachineRoot* root = machine::MachineRoot::current();
    return root ? root->folder().string() : std::string();
}

std::string OwnMachineFolder()
{
    return machine::MachineRoot::ownMachineFolder().string();
}

bool SwitchMachineRoot(const std::string& folder, std::string* reason)
{
    for (HKEY key : win_registry::openKeys().openHandles())
        RegCloseKey(key);
    std::string why;
    if (machine::MachineRoot::choose(folder, why))
        return true;
    if (reason)
        *reason = why;
    return false;
}

std::string TakeMachineRootNotice()
{
    return machine::MachineRoot::takeNotice();
}

} // namespace win
