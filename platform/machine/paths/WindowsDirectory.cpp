#include "machine/paths/WindowsDirectory.h"

#include "machine/paths/Drives.h"
#include "machine/paths/PathMapping.h"

namespace machine {

std::string windowsDirectory(const MachineRoot& root)
{
    ResolvedPath resolved = resolveWindowsPath("C:\\windows", root);
    std::error_code ec;
    if (resolved.exists && std::filesystem::is_directory(resolved.host, ec))
        return "C:\\" + hostNameToWindows(resolved.host.filename().string());
    return "C:\\windows";
}

} // namespace machine
