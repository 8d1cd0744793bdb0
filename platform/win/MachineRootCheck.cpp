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

} // namespace win
