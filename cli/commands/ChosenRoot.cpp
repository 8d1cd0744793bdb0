#include "cli/commands/ChosenRoot.h"

#include "cli/commands/Commands.h"
#include "cli/formats/Formats.h"
#include "machine/text/Utf8.h"

#include <cstdio>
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
    for (const std::string& operand : operands) {
        if (!machine::utf8::isValid(operand))
            return usageFailure(notUtf8(operand));
        if (!read(MachineKind::WinePrefix, operand) && !read(MachineKind::WindowsInstallation, operand))
            return usageFailure(unnamed(operand, ""));
    }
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

std::string notUtf8(const std::string& operand)
{
    std::size_t at = 0, length = 0;
    while (at < operand.size() && machine::utf8::decode(operand, at, length) != machine::utf8::Invalid)
        at += length;
    char byte[8];
    std::snprintf(byte, sizeof byte, "\\x%02x", static_cast<unsigned char>(operand[at]));
    return "'" + escapedControls(operand.substr(0, at)) + "' is followed by the byte " + byte
        + ", which is not UTF-8: a name is taken only as UTF-8, never guessed";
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
