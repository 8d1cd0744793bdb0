#include "machine/paths/Junctions.h"

#include "machine/paths/Drives.h"
#include "machine/root/MachineRoot.h"
#include "machine/paths/PathMapping.h"
#include "machine/registry/RegistryStore.h"
#include "machine/registry/RegistryText.h"
#include "machine/root/UserFolders.h"
#include "machine/paths/WindowsName.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace machine {

namespace {

constexpr std::u16string_view ShellFolders = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A target is read from user.reg by resolving a Windows path, which must not pass through the
// junction it is being asked for.
thread_local bool t_resolvingTarget = false;

bool isFolder(const std::filesystem::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder `windows` of drive C, in a machine that Wine made: ours has no `users` folder.
bool isWineWindowsFolder(const std::filesystem::path& folder, const MachineRoot& root)
{
    std::optional<std::filesystem::path> drive = driveFolder(root, 'C');
    return drive && folder.parent_path() == *drive && sameWindowsName(folder.filename().string(), "windows")
        && isFolder(*drive / "users");
}

// Whether `component` names "Start Menu" in `folder`, by its long name or by the short name it
// would have there beside the entries the folder holds.
bool namesStartMenu(const std::filesystem::path& folder, std::string_view component)
{
    constexpr std::string_view StartMenu = "Start Menu";
    if (sameWindowsName(component, StartMenu))
        return true;
    if (!hasNumericTail(component))
        return false;
    std::vector<std::string> names{std::string(StartMenu)};
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
                names.push_back(hostNameToWindows(entry->d_name));
        ::closedir(dir);
    }
    std::vector<std::string> shorts = shortNames(names);
    return !shorts.empty() && !shorts[0].empty() && sameWindowsName(shorts[0], component);
}

// Where Wine puts a user's folders when user.reg names none.
std::string defaultPlace(bool startUp)
{
    std::string place = "C:\\users\\" + user_folders::userName() + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu";
    return startUp ? place + "\\Programs\\StartUp" : place;
}

std::optional<std::string> shellFolder(const MachineRoot& root, std::u16string_view name)
{
    RegistryStore::Status status;
    std::shared_ptr<const RegistryFile> file = RegistryStore::forFile(root.folder() / "user.reg").load(status);
    if (!file)
        return std::nullopt;
    auto value = file->value(ShellFolders, name);
    if (!value || (value->type != 1 && value->type != 2)) // REG_SZ, REG_EXPAND_SZ
        return std::nullopt;
    std::u16string text(value->data.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(value->data[2 * i] | (value->data[2 * i + 1] << 8));
    if (std::size_t nul = text.find(u'\0'); nul != std::u16string::npos)
        text.resize(nul);
    return registry_text::toUtf8(text);
}

bool inside(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
    if (ec)
        return false;
    std::filesystem::path base = std::filesystem::weakly_canonical(folder, ec);
    if (ec)
        return false;
    auto [end, unused] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
    return end == base.end();
}

// The host folder of a Windows path that lies within the machine's own folder.
std::optional<std::filesystem::path> placeInMachine(const std::string& windowsPath, const MachineRoot& root)
{
    ResolvedPath resolved = resolveWindowsPath(windowsPath, root);
    if (resolved.error != PathError::None || !inside(resolved.host, root.folder()))
        return std::nullopt;
    return resolved.host;
}

std::optional<std::filesystem::path> target(const MachineRoot& root, bool startUp)
{
    t_resolvingTarget = true;
    std::optional<std::filesystem::path> folder;
    if (std::optional<std::string> named = shellFolder(root, startUp ? u"StartUp" : u"Start Menu"))
        folder = placeInMachine(*named, root);
    if (!folder)
        folder = placeInMachine(defaultPlace(startUp), root);
    t_resolvingTarget = false;
    return folder;
}

// In an offline Windows installation: the machine-wide Start Menu, whose StartUp folder every
// user's logon runs, as the machine-wide Run key is. Its folders are spelled as on disk.
std::filesystem::path windowsStartMenu(const WindowsInstallation& windows)
{
    std::filesystem::path place = windows.root();
    for (std::string_view name : {"ProgramData", "Microsoft", "Windows", "Start Menu"})
        place = entryIgnoringCase(place, name).value_or(place / std::string(name));
    return place;
}

} // namespace

std::optional<JunctionTarget> junctionAt(const std::filesystem::path& folder,
                                         std::span<const std::string_view> components, const MachineRoot& root)
{
    if (t_resolvingTarget || components.empty() || !namesStartMenu(folder, components[0]))
        return std::nullopt;
    if (const std::optional<WindowsInstallation>& windows = root.windowsInstallation())
        return folder == windows->windowsFolder() ? std::optional(JunctionTarget{windowsStartMenu(*windows), 1}) : std::nullopt;
    if (!isWineWindowsFolder(folder, root))
        return std::nullopt;
    bool startUp = components.size() >= 3 && sameWindowsName(components[1], "Programs")
        && sameWindowsName(components[2], "StartUp");
    std::optional<std::filesystem::path> place = target(root, startUp);
    if (!place)
        return std::nullopt;
    return JunctionTarget{*place, startUp ? 3u : 1u};
}

int createJunctionTarget(const ResolvedPath& resolved)
{
    if (resolved.createOnWrite.empty())
        return 0;
    std::error_code ec;
    std::filesystem::create_directories(resolved.createOnWrite, ec);
    return ec ? ec.value() : 0;
}

} // namespace machine
