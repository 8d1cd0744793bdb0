#include "cli/commands/UserRoots.h"

#include "cli/commands/Commands.h"

namespace cli {

int reportSkipped(const std::vector<machine::discovery::SkippedFile>& skipped)
{
    for (const machine::discovery::SkippedFile& file : skipped)
        fail(file.file.string() + ": " + file.reason + ", left out");
    return skipped.empty() ? Done : Failed;
}

} // namespace cli
