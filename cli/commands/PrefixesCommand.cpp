#include "cli/commands/Commands.h"
#include "cli/discovery/PrefixDiscovery.h"

#include "machine/root/UserFolders.h"

#include <cstdlib>
#include <iostream>

namespace cli {

int runPrefixes(const Invocation&)
{
    const char* winePrefix = std::getenv("WINEPREFIX");
    for (const FoundPrefix& found : discoverRoots(machine::user_folders::home(), winePrefix ? winePrefix : ""))
        std::cout << found.folder.string() << "\t" << found.source << "\n";
    std::cout.flush();
    return std::cout ? Done : fail("cannot write the list");
}

} // namespace cli
