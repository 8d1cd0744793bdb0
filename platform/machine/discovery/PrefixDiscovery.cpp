#include "machine/discovery/PrefixDiscovery.h"

#include "machine/discovery/Launchers.h"
#include "machine/discovery/Search.h"
#include "machine/files/HostFile.h"
#include "machine/root/UserFolders.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <system_error>

namespace machine::discovery {

namespace fs = std::filesystem;

namespace {

std::vector<FoundPrefix> mountedInstallationsHere(const fs::path* only)
{
    std::optional<std::string> mountTable = readHostFile("/proc/self/mountinfo", std::size_t(16) << 20);
    return mountedInstallations(mountTable.value_or(""), only);
}

Discovery discoverIn(Search& search, const std::string& winePrefix)
{
    const fs::path& home = search.home();
    if (!winePrefix.empty())
        search.add(winePrefix, "", "WINEPREFIX");
    if (!home.empty()) {
        search.add(home / ".wine", "", "wine");
        findBottles(search);
        findLutris(search);
        findSteam(search);
        search.addEachFolder(".PlayOnLinux/wineprefix", "playonlinux");
        findHeroic(search);
        search.addEachFolder(".local/share/wineprefixes", "winetricks");
        search.addEachFolder(".cxoffice", "crossover");
    }

    // The first launcher to name a folder keeps it; a later one that knows its name lends it
    // (WINEPREFIX set to a bottle is still that bottle).
    Discovery found;
    std::map<fs::path, std::size_t> seen;
    for (const Candidate& candidate : search.candidates()) {
        std::error_code error;
        if (!fs::is_regular_file(candidate.folder / "system.reg", error))
            continue;
        fs::path canonical = fs::canonical(candidate.folder, error);
        if (error)
            continue;
        auto [at, added] = seen.try_emplace(canonical, found.roots.size());
        if (added)
            found.roots.push_back({ canonical, candidate.name, candidate.launcher });
        else if (found.roots[at->second].name.empty())
            found.roots[at->second].name = candidate.name;
    }
    for (FoundPrefix& root : found.roots)
        if (root.name.empty())
            root.name = folderName(root.folder);
    found.skipped = search.takeSkipped();
    return found;
}

void addInstallations(Discovery& found, std::vector<FoundPrefix> installations)
{
    for (FoundPrefix& windows : installations)
        if (std::none_of(found.roots.begin(), found.roots.end(), [&](const FoundPrefix& root) { return root.folder == windows.folder; }))
            found.roots.push_back(std::move(windows));
}

fs::path canonicalOrNormal(const fs::path& folder)
{
    std::error_code error;
    fs::path canonical = fs::canonical(folder, error);
    return error ? folder.lexically_normal() : canonical;
}

} // namespace

Discovery discoverPrefixes(const fs::path& home, const std::string& winePrefix)
{
    Search search(home);
    return discoverIn(search, winePrefix);
}

Discovery discoverRoots(const fs::path& home, const std::string& winePrefix)
{
    Discovery found = discoverPrefixes(home, winePrefix);
    addInstallations(found, mountedInstallationsHere(nullptr));
    return found;
}

FoundPrefix describeRoot(const fs::path& home, const std::string& winePrefix, const fs::path& folder)
{
    const fs::path canonical = canonicalOrNormal(folder);
    Search search(home, canonical);
    Discovery found = discoverIn(search, winePrefix);
    if (std::none_of(found.roots.begin(), found.roots.end(), [&](const FoundPrefix& root) { return root.folder == canonical; }))
        addInstallations(found, mountedInstallationsHere(&canonical));
    return describedAmong(found.roots, canonical);
}

Discovery discoverUserRoots()
{
    const char* winePrefix = std::getenv("WINEPREFIX");
    return discoverRoots(user_folders::home(), winePrefix ? winePrefix : "");
}

FoundPrefix describedAmong(const std::vector<FoundPrefix>& roots, const fs::path& folder)
{
    const fs::path canonical = canonicalOrNormal(folder);
    for (const FoundPrefix& root : roots)
        if (root.folder == canonical)
            return root;
    return { canonical, folderName(canonical), "" };
}

} // namespace machine::discovery
