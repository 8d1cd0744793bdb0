#include "cli/commands/ChosenRoot.h"

#include "cli/commands/Commands.h"
#include "cli/formats/Formats.h"

#include <iostream>

namespace cli {

namespace {

std::string_view kindText(MachineKind kind)
{
    return kind == MachineKind::WindowsInstallation ? " of a Windows installation" : " of a Wine prefix";
}

} // namespace

int changeChosenRoot(const Invocation& invocation, const std::vector<std::string>& operands, const OperandReader& read,
                     const UnnamedText& unnamed,
                     const std::function<int(StartupSet& set, const std::vector<EntryName>& names)>& change)
{
    for (const std::string& operand : operands)
        if (!read(MachineKind::WinePrefix, operand) && !read(MachineKind::WindowsInstallation, operand))
            return usageFailure(unnamed(operand, ""));
    std::string error;
    auto folder = chosenPrefix(invocation, error);
    if (!folder)
        return fail(error);
    // The change reads the registry file whole under its lock: the look for the entries before it
    // shares that reading.
    StartupSet set(*folder, StartupSet::Reading::Kept);
    std::vector<EntryName> names;
    for (const std::string& operand : operands) {
        std::optional<EntryName> name = read(set.kind(), operand);
        if (!name)
            return usageFailure(unnamed(operand, kindText(set.kind())));
        names.push_back(std::move(*name));
    }
    return change(set, names);
}

std::string entryNamedNothing(const std::string& operand, std::string_view kind)
{
    return "'" + operand + "' is no LOCATION/NAME" + std::string(kind) + " (see pellomarch-cli list)";
}

int report(const machine::startup::Result<StartupSet::Done>& done)
{
    if (!done)
        return fail(done.error());
    std::string line = done->action;
    for (const std::string& entry : done->entries)
        line += " " + shellWord(entry);
    std::cout << line << "\n";
    std::cout.flush();
    return std::cout ? Done : fail("cannot write what was done");
}

} // namespace cli
