#include "machine/discovery/MountTable.h"
#include "machine/discovery/PrefixDiscovery.h"
#include "machine/discovery/Search.h"

#include "machine/root/WindowsInstallation.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace machine::discovery {

namespace fs = std::filesystem;

namespace {

// NTFS through either kernel driver or ntfs-3g (FUSE on a block device), and the FAT file systems
// of older Windows and of Windows PE.
bool mayHoldWindows(const std::string& type)
{
    constexpr std::array<std::string_view, 6> Types { "ntfs", "ntfs3", "fuseblk", "vfat", "exfat", "msdos" };
    return std::find(Types.begin(), Types.end(), type) != Types.end();
}

} // namespace

std::vector<FoundPrefix> mountedInstallations(std::string_view mountTable, const fs::path* only)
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
        if ((!only || point == *only) && WindowsInstallation::at(point))
            found.push_back({ point, folderName(point), "windows" });
    }
    return found;
}

} // namespace machine::discovery
