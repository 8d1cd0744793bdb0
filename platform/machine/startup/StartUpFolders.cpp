#include "machine/startup/StartUpFolders.h"

#include "machine/paths/PathMapping.h"
#include "machine/paths/WindowsDirectory.h"
#include "machine/paths/WindowsName.h"
#include "machine/registry/KnownKeys.h"
#include "machine/registry/RegistryKeys.h"
#include "machine/registry/TextRegistrySource.h"
#include "machine/root/MachineRoot.h"
#include "machine/root/UserFolders.h"
#include "machine/startup/RegistryData.h"

#include <sys/stat.h>

namespace machine::startup {

namespace {

constexpr std::string_view ProgramsStartUp = "\\Programs\\StartUp";

bool isFolder(const std::filesystem::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<MachineFolder> withinMachine(const MachineRoot& root, const MachineBounds& bounds, const std::string& windowsPath)
{
    ResolvedPath resolved = resolveWindowsPath(windowsPath, root, Junctions::Ignore);
    if (resolved.error != PathError::None || !bounds.contains(resolved))
        return std::nullopt;
    return MachineFolder{windowsPath, resolved.host};
}

std::optional<MachineFolder> namedFolder(const MachineRoot& root, const MachineBounds& bounds, const RegistryKeys* keys,
                                         std::u16string_view name, const std::function<std::string()>& fallback)
{
    std::optional<RegistryValue> value = keys ? keys->value(shellFoldersKey(), name) : std::nullopt;
    if (std::optional<std::string> named = value ? textOf(*value) : std::nullopt; named && !named->empty())
        if (std::optional<MachineFolder> folder = withinMachine(root, bounds, *named))
            return folder;
    return withinMachine(root, bounds, fallback());
}

// Where Wine puts a user's Start Menu when user.reg names none.
std::string defaultStartMenu()
{
    return "C:\\users\\" + user_folders::userName() + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu";
}

// The folder `windows` of drive C in a prefix that Wine made, where the junction stands: one whose
// drive C has a `users` folder, which a machine of our own lacks.
std::optional<std::filesystem::path> wineWindowsFolder(const MachineRoot& root)
{
    ResolvedPath windows = resolveWindowsPath("C:\\windows", root, Junctions::Ignore);
    ResolvedPath users = resolveWindowsPath("C:\\users", root, Junctions::Ignore);
    if (!windows.exists || !isFolder(windows.host) || !users.exists || !isFolder(users.host))
        return std::nullopt;
    return windows.host;
}

// Read once: the table is made again only once user.reg has changed.
std::shared_ptr<const RegistryKeys> userShellFolders(const MachineRoot& root)
{
    TextRegistrySource user(root.userRegistryFile(), TextRegistrySource::Reading::Once);
    RegistrySource::Outcome outcome;
    return user.read({ shellFoldersKey() }, outcome);
}

// In an offline Windows installation: the machine-wide Start Menu, whose StartUp folder every
// user's logon runs, as the machine-wide Run key is. Its folders are spelled as on disk.
JunctionTable installationTable(const WindowsInstallation& windows)
{
    std::filesystem::path place = windows.root();
    std::string windowsPath = "C:";
    for (std::string_view name : {"ProgramData", "Microsoft", "Windows", "Start Menu"}) {
        place = entryIgnoringCase(place, name).value_or(place / std::string(name));
        windowsPath += '\\';
        windowsPath += hostNameToWindows(place.filename().string());
    }
    return JunctionTable{windows.windowsFolder(), MachineFolder{windowsPath, place}, std::nullopt, std::nullopt};
}

} // namespace

std::u16string shellFoldersKey()
{
    return known_keys::join(known_keys::Software, known_keys::join(known_keys::CurrentVersion, known_keys::ShellFolders));
}

std::optional<MachineFolder> shellFolder(const MachineRoot& root, const RegistryKeys* keys, std::u16string_view name,
                                         const std::function<std::string()>& fallback)
{
    return namedFolder(root, MachineBounds(root), keys, name, fallback);
}

JunctionTable junctionTable(const MachineRoot& root)
{
    if (const std::optional<WindowsInstallation>& windows = root.windowsInstallation())
        return installationTable(*windows);
    JunctionTable table;
    table.bounds.emplace(root);
    std::optional<std::filesystem::path> windowsFolder = wineWindowsFolder(root);
    if (!windowsFolder)
        return table;
    std::shared_ptr<const RegistryKeys> keys = userShellFolders(root);
    std::optional<MachineFolder> startMenu = namedFolder(root, *table.bounds, keys.get(), u"Start Menu", defaultStartMenu);
    std::optional<MachineFolder> startUp
        = namedFolder(root, *table.bounds, keys.get(), u"Startup", [] { return defaultStartMenu() + std::string(ProgramsStartUp); });
    if (startMenu && startUp) {
        table.windowsFolder = *windowsFolder;
        table.startMenu = *startMenu;
        table.startUp = *startUp;
    }
    return table;
}

MachineFolder userStartUp(const MachineRoot& root)
{
    const std::string windowsPath = windowsDirectory(root) + "\\Start Menu" + std::string(ProgramsStartUp);
    const std::filesystem::path host = resolveWindowsPath(windowsPath, root).host;
    std::shared_ptr<const JunctionTable> table = root.junctions();
    if (table->startUp && table->startUp->host == host)
        return *table->startUp;
    return MachineFolder{windowsPath, host};
}

std::optional<MachineFolder> commonStartUp(const MachineRoot& root, const RegistryKeys* machineKeys)
{
    std::shared_ptr<const JunctionTable> table = root.junctions();
    const MachineBounds bounds = table->bounds ? *table->bounds : MachineBounds(root);
    return namedFolder(root, bounds, machineKeys, u"Common Startup",
                       [] { return "C:\\ProgramData\\Microsoft\\Windows\\Start Menu" + std::string(ProgramsStartUp); });
}

} // namespace machine::startup
