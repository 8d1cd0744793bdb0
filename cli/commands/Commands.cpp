#include "cli/commands/Commands.h"

#include "machine/root/MachineRoot.h"

#include <cstdlib>
#include <iostream>
#include <pwd.h>
#include <unistd.h>

namespace cli {

std::optional<std::filesystem::path> chosenPrefix(const Invocation& invocation, std::string& error)
{
    if (invocation.prefix) {
        std::error_code ignored;
        return std::filesystem::absolute(*invocation.prefix, ignored);
    }
    const machine::MachineRoot* root = machine::MachineRoot::current();
    if (!root) {
        error = machine::MachineRoot::error();
        return std::nullopt;
    }
    return root->folder();
}

std::filesystem::path homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return {};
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
