// `undo`: the newest change not yet taken back, whole.

#include "cli/commands/Commands.h"

#include "machine/startup/StartupSet.h"

#include <iostream>

namespace cli {

int runUndo(const Invocation& invocation)
{
    std::string error;
    auto folder = chosenPrefix(invocation, error);
    if (!folder)
        return fail(error);
    machine::startup::StartupSet set(*folder, machine::startup::StartupSet::Reading::Once);
    machine::startup::Result<std::vector<std::string>> done = set.undo();
    if (!done)
        return fail(done.error());
    for (const std::string& line : *done)
        std::cout << line << "\n";
    std::cout.flush();
    return std::cout ? Done : fail("cannot write what was done");
}

} // namespace cli
