#include "cli/commands/UserRoots.h"

#include "cli/commands/Commands.h"

#include "machine/root/UserFolders.h"

#include <cstdlib>

namespace cli {

machine::discovery::FoundPrefix describeUserRoot(const std::filesystem::path& folder)
{
    const char* winePrefix = std::getenv("WINEPREFIX");
    return machine::discovery::describeRoot(machine::user_folders::home(), winePrefix ? winePrefix : "", folder);
}

int reportSkipped(const std::vector<machine::discovery::SkippedFile>& skipped)
{
    for (const machine::discovery::SkippedFile& file : skipped)
        fail(file.file.string() + ": " + file.reason + ", left out");
    return skipped.empty() ? Done : Failed;
}

} // namespace cli
