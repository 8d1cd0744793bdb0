#include "machine/paths/Junctions.h"

#include "machine/paths/PathMapping.h"
#include "machine/paths/WindowsName.h"
#include "machine/root/MachineRoot.h"

#include <dirent.h>

namespace machine {

namespace {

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

bool namesStartUp(std::span<const std::string_view> components)
{
    return components.size() >= 3 && sameWindowsName(components[1], "Programs") && sameWindowsName(components[2], "StartUp");
}

} // namespace

std::optional<JunctionTarget> junctionAt(const std::filesystem::path& folder,
                                         std::span<const std::string_view> components, const MachineRoot& root)
{
    // Most missing components name no Start Menu: they are told so without the table.
    if (components.empty() || !namesStartMenu(folder, components[0]))
        return std::nullopt;
    std::shared_ptr<const JunctionTable> table = root.junctions();
    if (table->windowsFolder.empty() || folder != table->windowsFolder)
        return std::nullopt;
    if (table->startUp && namesStartUp(components))
        return JunctionTarget{table->startUp->host, 3};
    return JunctionTarget{table->startMenu.host, 1};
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
