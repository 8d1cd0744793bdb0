// What `add` makes, on every kind of machine, and the value or link it puts into a Wine prefix.

#include "cli/Adding.h"

#include "cli/Journal.h"
#include "cli/Lookup.h"
#include "machine/startup/RegistryData.h"

#include "machine/files/FileReplace.h"
#include "machine/startup/CommandTarget.h"
#include "machine/paths/PathMapping.h"
#include "machine/registry/RegistryText.h"
#include "machine/registry/RegistryTypes.h"
#include "machine/links/ShellLinkFile.h"
#include "machine/paths/WindowsName.h"

#include <cstring>

namespace cli {

namespace text = machine::registry_text;

namespace {

constexpr std::size_t MaxValueName = 16383;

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

bool addValue(Prefix& prefix, const Location& location, const std::string& name, const std::string& command, std::string& error)
{
    if (!checkValueName(name, error))
        return false;
    bool added = prefix.update(location.hive, [&](machine::RegistryFile& file) {
        if (findValueName(&file, location.key, name)) {
            error = std::string(location.id) + "/" + name + " exists already";
            return false;
        }
        machine::RegistryTime now = machine::RegistryTime::now();
        if (!file.hasKey(location.key))
            file.createKey(location.key, u"", now);
        return file.setValue(location.key, { text::toUtf16(name), machine::REG_SZ, machine::startup::textData(command) }, now);
    }, error);
    if (added)
        journalChange(prefix, change_kind::ValueAdded, { hiveFileName(location.hive), text::toUtf8(location.key), name });
    return added;
}

bool checkValueName(const std::string& name, std::string& error)
{
    if (text::toUtf16(name).size() <= MaxValueName)
        return true;
    error = "a value name holds at most 16383 characters";
    return false;
}

bool linkName(std::string& name, std::string& error)
{
    if (!(name.size() > 4 && machine::sameWindowsName(name.substr(name.size() - 4), ".lnk")))
        name += ".lnk";
    if (validFileName(name))
        return true;
    error = "'" + name + "' cannot be a file name (no \\ / : * ? \" < > | or control characters)";
    return false;
}

std::optional<std::vector<std::uint8_t>> startupLink(const Prefix& prefix, const std::string& name, const std::string& command,
                                                     std::string& error)
{
    std::string windir = prefix.windowsDirectory();
    machine::startup::CommandTarget target = machine::startup::findTarget(command, { windir + "\\system32", windir }, [&](std::string_view path) { return prefix.fileExists(path); });
    if (target.path.empty()) {
        error = "the command names no program";
        return std::nullopt;
    }
    machine::ShellLinkData link;
    link.targetPath = target.path;
    std::string_view rest = std::string_view(command).substr(std::min(target.length, command.size()));
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    link.arguments = std::string(rest);
    if (std::size_t slash = target.path.rfind('\\'); slash != std::string::npos)
        link.workingDirectory = target.path.substr(0, slash == 2 ? 3 : slash);
    link.description = name.substr(0, name.size() - 4);
    machine::describeTarget(machine::resolveWindowsPath(target.path, prefix.root()).host, link);
    auto bytes = machine::encodeShellLink(link);
    if (!bytes)
        error = "the command is too long for a link";
    return bytes;
}

std::optional<std::filesystem::path> writeLink(const std::filesystem::path& folder, const std::string& name,
                                               const std::vector<std::uint8_t>& bytes, std::string& error)
{
    std::filesystem::path file = folder / machine::windowsNameToHost(name);
    std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (int failed = machine::replaceFile(file, content, machine::Links::Refuse)) {
        error = "cannot write " + file.string() + ": " + std::strerror(failed);
        return std::nullopt;
    }
    return file;
}

bool addLink(Prefix& prefix, const Location& location, std::string name, const std::string& command, std::string& error)
{
    if (!linkName(name, error))
        return false;
    std::optional<std::filesystem::path> folder = prefix.hostFolder(location);
    if (!folder) {
        error = "the folder of " + std::string(location.id) + " (" + prefix.windowsFolder(location) + ") lies on no drive";
        return false;
    }
    if (findFile(*folder, name) || findFile(prefix.disabledFolder(location), name)) {
        error = std::string(location.id) + "/" + name + " exists already";
        return false;
    }
    auto bytes = startupLink(prefix, name, command, error);
    if (!bytes)
        return false;
    std::error_code made;
    std::filesystem::create_directories(*folder, made);
    std::optional<std::filesystem::path> file = writeLink(*folder, name, *bytes, error);
    if (!file)
        return false;
    journalChange(prefix, change_kind::FileAdded, { file->string() });
    return true;
}

} // namespace cli
