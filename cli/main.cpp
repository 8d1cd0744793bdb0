// pellomarch-cli: what Wine prefixes start, listed and changed from the command line.

#include "cli/CommandLine.h"
#include "cli/commands/Commands.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    cli::Parsed parsed = cli::parseCommandLine(arguments);
    if (!parsed.invocation) {
        std::cerr << "pellomarch-cli: " << parsed.error << "\nTry 'pellomarch-cli --help'.\n";
        return cli::UsageError;
    }
    const cli::Invocation& invocation = *parsed.invocation;
    if (invocation.help) {
        std::cout << cli::helpText(invocation.command);
        return cli::Done;
    }
    if (invocation.version) {
        std::cout << cli::versionText();
        return cli::Done;
    }
    const std::string& command = invocation.command;
    if (command == "list")
        return cli::runList(invocation);
    if (command == "disable" || command == "enable")
        return cli::runSetEnabled(invocation, command == "enable");
    if (command == "add")
        return cli::runAdd(invocation);
    if (command == "remove")
        return cli::runRemove(invocation);
    if (command == "undo")
        return cli::runUndo(invocation);
    return cli::runPrefixes(invocation);
}
