#include "machine/startup/StartupLink.h"

#include "machine/files/FileReplace.h"
#include "machine/links/ShellLinkFile.h"
#include "machine/paths/PathMapping.h"
#include "machine/paths/WindowsName.h"
#include "machine/startup/CommandTarget.h"
#include "machine/startup/OpenedMachine.h"

#include <cstring>

namespace machine::startup {

namespace {

bool validFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || std::strchr("\\/:*?\"<>|", c))
            return false;
    return true;
}

} // namespace

Result<std::string> linkName(std::string name)
{
    if (!(name.size() > 4 && sameWindowsName(name.substr(name.size() - 4), ".lnk")))
        name += ".lnk";
    if (validFileName(name))
        return name;
    return Failure{ "'" + name + "' cannot be a file name (no \\ / : * ? \" < > | or control characters)" };
}

Result<std::vector<std::uint8_t>> startupLink(const OpenedMachine& machine, const std::string& name, const std::string& command)
{
    const std::string windir = machine.windowsDirectory();
    CommandTarget target = findTarget(command, { windir + "\\system32", windir },
                                      [&](std::string_view path) { return machine.fileExists(path); });
    if (target.path.empty())
        return Failure{ "the command names no program" };
    ShellLinkData link;
    link.targetPath = target.path;
    std::string_view rest = std::string_view(command).substr(std::min(target.length, command.size()));
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    link.arguments = std::string(rest);
    if (std::size_t slash = target.path.rfind('\\'); slash != std::string::npos)
        link.workingDirectory = target.path.substr(0, slash == 2 ? 3 : slash);
    link.description = name.substr(0, name.size() - 4);
    describeTarget(resolveWindowsPath(target.path, machine.root()).host, link);
    std::optional<std::vector<std::uint8_t>> bytes = encodeShellLink(link);
    if (!bytes)
        return Failure{ "the command is too long for a link" };
    return *bytes;
}

Result<std::filesystem::path> writeLink(const std::filesystem::path& folder, const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    std::filesystem::path file = folder / windowsNameToHost(name);
    std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (int failed = replaceFile(file, content, Links::Refuse))
        return Failure{ "cannot write " + file.string() + ": " + std::strerror(failed) };
    return file;
}

std::string linkCommand(const std::string& target, const std::string& arguments)
{
    std::string command = target.find(' ') != std::string::npos ? "\"" + target + "\"" : target;
    return arguments.empty() ? command : command + " " + arguments;
}

} // namespace machine::startup
