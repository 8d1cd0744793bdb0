#include "win/Machine.h"

#include "machine/MachineRoot.h"

#include <cstdio>

BOOL PellomarchMachineAvailable()
{
    if (machine::MachineRoot::current())
        return TRUE;
    // The user's box says only that OLE failed; the reason, with the path, goes to the log.
    static bool s_reported = false;
    if (!s_reported) {
        s_reported = true;
        std::fprintf(stderr, "pellomarch: %s\n", machine::MachineRoot::error().c_str());
    }
    return FALSE;
}
