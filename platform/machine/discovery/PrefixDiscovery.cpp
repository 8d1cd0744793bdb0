#include "cli/discovery/PrefixDiscovery.h"

#include "cli/discovery/MountTable.h"

#include "machine/root/WindowsInstallation.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

namespace cli {

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> subfolders(const fs::path& folder)
{
    std::vector<fs::path> out;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error))
        if (item.is_directory(error))
            out.push_back(item.path());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<fs::path> filesEndingIn(const fs::path& folder, std::string_view ending)
{
    std::vector<fs::path> out;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error)) {
        std::string name = item.path().filename().string();
        if (name.size() > ending.size() && name.ends_with(ending) && item.is_regular_file(error))
            out.push_back(item.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trimmed(std::string_view text)
{
    const char* blanks = " \t\r";
    std::size_t start = text.find_first_not_of(blanks);
    if (start == std::string_view::npos)
        return {};
    return std::string(text.substr(start, text.find_last_not_of(blanks) - start + 1));
}

fs::path expandedHome(std::string value, const fs::path& home)
{
    if (value == "~" || value.starts_with("~/"))
        return home / value.substr(std::min<std::size_t>(value.size(), 2));
    return value;
}

// The `prefix:` of a Lutris game configuration, at whatever depth (`game:`, `wine:`) it stands.
std::vector<fs::path> lutrisPrefixes(const fs::path& config, const fs::path& home)
{
    std::vector<fs::path> out;
    std::istringstream lines(readText(config));
    for (std::string line; std::getline(lines, line);) {
        std::string text = trimmed(line);
        if (!text.starts_with("prefix:"))
            continue;
        std::string value = trimmed(std::string_view(text).substr(7));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (!value.empty())
            out.push_back(expandedHome(value, home));
    }
    return out;
}

// The library folders of a Steam installation: the installation itself and each "path" of its
// steamapps/libraryfolders.vdf.
std::vector<fs::path> steamLibraries(const fs::path& steam)
{
    std::vector<fs::path> out { steam };
    std::string text = readText(steam / "steamapps" / "libraryfolders.vdf");
    for (std::size_t at = text.find("\"path\""); at != std::string::npos; at = text.find("\"path\"", at + 6)) {
        std::size_t open = text.find('"', at + 6);
        if (open == std::string::npos)
            break;
        std::string path;
        std::size_t i = open + 1;
        for (; i < text.size() && text[i] != '"' && text[i] != '\n'; ++i) {
            if (text[i] == '\\' && i + 1 < text.size())
                ++i;
            path += text[i];
        }
        if (!path.empty())
            out.push_back(path);
        at = i;
    }
    return out;
}

// NTFS through either kernel driver or ntfs-3g (FUSE on a block device), and the FAT file systems
// of older Windows and of Windows PE.
bool mayHoldWindows(const std::string& type)
{
    constexpr std::array<std::string_view, 6> Types { "ntfs", "ntfs3", "fuseblk", "vfat", "exfat", "msdos" };
    return std::find(Types.begin(), Types.end(), type) != Types.end();
}

} // namespace

std::vector<FoundPrefix> mountedInstallations(std::string_view mountTable)
{
    // A later mount on the same point hides the earlier one; a file system mounted twice (a bind
    // mount of it) is named once.
    std::map<fs::path, Mount> visible;
    std::vector<fs::path> order;
    for (Mount& mount : parseMountTable(mountTable)) {
        if (!visible.contains(mount.point))
            order.push_back(mount.point);
        visible.insert_or_assign(mount.point, std::move(mount));
    }
    std::vector<FoundPrefix> found;
    std::set<std::string> seen;
    for (const fs::path& point : order) {
        const Mount& mount = visible.at(point);
        if (!mayHoldWindows(mount.type) || !seen.insert(mount.device + " " + mount.root).second)
            continue;
        if (machine::WindowsInstallation::at(point))
            found.push_back({ point, "windows" });
    }
    return found;
}

std::vector<FoundPrefix> discoverRoots(const fs::path& home, const std::string& winePrefix)
{
    std::vector<FoundPrefix> found = discoverPrefixes(home, winePrefix);
    std::set<fs::path> seen;
    for (const FoundPrefix& prefix : found)
        seen.insert(prefix.folder);
    for (FoundPrefix& windows : mountedInstallations(readText("/proc/self/mountinfo")))
        if (seen.insert(windows.folder).second)
            found.push_back(std::move(windows));
    return found;
}

std::vector<FoundPrefix> discoverPrefixes(const fs::path& home, const std::string& winePrefix)
{
    std::vector<FoundPrefix> candidates;
    auto add = [&](const fs::path& folder, const char* source) { candidates.push_back({ folder, source }); };
    if (!winePrefix.empty())
        add(winePrefix, "WINEPREFIX");
    if (!home.empty()) {
        add(home / ".wine", "wine");
        for (const fs::path& bottles : { home / ".local/share/bottles/bottles",
                                          home / ".var/app/com.usebottles.bottles/data/bottles/bottles" })
            for (const fs::path& bottle : subfolders(bottles))
                add(bottle, "bottles");
        for (const fs::path& games : { home / ".config/lutris/games", home / ".local/share/lutris/games" })
            for (const fs::path& config : filesEndingIn(games, ".yml"))
                for (const fs::path& prefix : lutrisPrefixes(config, home))
                    add(prefix, "lutris");
        for (const fs::path& steam : { home / ".steam/steam", home / ".local/share/Steam",
                                        home / ".var/app/com.valvesoftware.Steam/.local/share/Steam" })
            for (const fs::path& library : steamLibraries(steam))
                for (const fs::path& game : subfolders(library / "steamapps" / "compatdata"))
                    add(game / "pfx", "steam");
        for (const fs::path& prefix : subfolders(home / ".PlayOnLinux/wineprefix"))
            add(prefix, "playonlinux");
    }

    std::vector<FoundPrefix> found;
    std::set<fs::path> seen;
    for (FoundPrefix& candidate : candidates) {
        std::error_code error;
        if (!fs::is_regular_file(candidate.folder / "system.reg", error))
            continue;
        fs::path canonical = fs::canonical(candidate.folder, error);
        if (error || !seen.insert(canonical).second)
            continue;
        found.push_back({ canonical, std::move(candidate.source) });
    }
    return found;
}

} // namespace cli
