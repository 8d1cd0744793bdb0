#include "win/MachineChoice.h"

#include "machine/hive/HiveStore.h"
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
    const std::string left = MachineRootFolder();
    std::string why;
    if (machine::MachineRoot::choose(folder, why)) {
        // The machine left behind holds nothing open: a Windows drive can be unmounted.
        if (!left.empty())
            machine::HiveStore::releaseBelow(left);
        return true;
    }
    if (reason)
        *reason = why;
    return false;
}

std::string TakeMachineRootNotice()
{
    return machine::MachineRoot::takeNotice();
}

} // namespace win
