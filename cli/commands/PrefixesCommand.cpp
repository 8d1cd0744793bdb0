#include "cli/commands/Commands.h"
#include "cli/discovery/PrefixDiscovery.h"

#include <cstdlib>
#include <iostream>

namespace cli {

int runPrefixes(const Invocation&)
{
    const char* winePrefix = std::getenv("WINEPREFIX");
    for (const FoundPrefix& found : discoverRoots(homeFolder(), winePrefix ? winePrefix : ""))
        std::cout << found.folder.string() << "\t" << found.source << "\n";
    std::cout.flush();
    return std::cout ? Done : fail("cannot write the list");
}

} // namespace cli
