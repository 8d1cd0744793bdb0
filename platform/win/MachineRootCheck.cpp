#include "win/MachineRootCheck.h"

#include "machine/root/MachineRoot.h"

namespace win {

bool CheckMachineRoot(std::string* reason)
{
    if (machine::MachineRoot::current())
        return true;
    if (reason)
        *reason = machine::MachineRoot::error();
    return false;
}

bool MachineRootIsOwn()
{
    const machine::MachineRoot* root = machine::MachineRoot::current();
    return root && root->isOwnMachine();
}

} // namespace win
