#include "win/Machine.h"

#include "machine/MachineRoot.h"

BOOL PellomarchMachineAvailable()
{
    return machine::MachineRoot::current() != nullptr ? TRUE : FALSE;
}
