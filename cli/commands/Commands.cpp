#include "cli/commands/Commands.h"

#include "machine/root/MachineRoot.h"

#include <cstdlib>
#include <iostream>

namespace cli {

std::optional<std::filesystem::path> chosenPrefix(const Invocation& invocation, std::string& error)
{
    if (invocation.prefix) {
        std::error_code ignored;
        std::filesystem::path folder = std::filesystem::absolute(*invocation.prefix, ignored);
        // Named by the user, so theirs: never made, and refused before anything looks into it.
        if (std::string why = machine::MachineRoot::whyNoMachine(folder); !why.empty()) {
            error = folder.string() + " " + why;
            return std::nullopt;
        }
        return folder;
    }
    const machine::MachineRoot* root = machine::MachineRoot::current();
    if (!root) {
        error = machine::MachineRoot::error();
        return std::nullopt;
    }
    if (std::string notice = machine::MachineRoot::takeNotice(); !notice.empty())
        std::cerr << "pellomarch-cli: " << notice << "\n";
    return root->folder();
}

int fail(const std::string& reason)
{
    std::cerr << "pellomarch-cli: " << reason << "\n";
    return Failed;
}

} // namespace cli

namespace cli {

int usageFailure(const std::string& reason)
{
    fail(reason);
    return UsageError;
}

} // namespace cli
