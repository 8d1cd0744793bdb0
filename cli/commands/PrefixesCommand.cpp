#include "cli/commands/Commands.h"
#include "cli/commands/UserRoots.h"
#include "cli/formats/Formats.h"

#include <iostream>

namespace cli {

// One line a root: its folder as the shell needs it quoted, so that a line never breaks and the
// field pasted after --prefix names that folder; then its launcher and its name.
int runPrefixes(const Invocation&)
{
    machine::discovery::Discovery found = machine::discovery::discoverUserRoots();
    int status = reportSkipped(found.skipped);
    for (const machine::discovery::FoundPrefix& root : found.roots)
        std::cout << shellWord(root.folder.string()) << '\t' << root.launcher << '\t' << escapedControls(root.name) << '\n';
    std::cout.flush();
    return std::cout ? status : fail("cannot write the list");
}

} // namespace cli
