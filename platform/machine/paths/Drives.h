#pragma once

// The drive letters of a machine and the host folders they stand for.

#include <filesystem>
#include <optional>
#include <vector>

namespace machine {

class MachineRoot;

struct Drive {
    char letter; // 'A' .. 'Z'
    std::filesystem::path folder; // absolute, lexically normal; may not exist
};

// The drives in letter order: the entries `dosdevices/<letter>:` (links relative to dosdevices/,
// or folders); a machine without dosdevices/ has C: = drive_c (an offline Windows installation:
// its root folder) and Z: = the host root.
std::vector<Drive> drives(const MachineRoot& root);
std::optional<std::filesystem::path> driveFolder(const MachineRoot& root, char letter);

} // namespace machine
