#pragma once

// One Wine prefix (or machine folder) that a command works on: its two registry files, its
// folders and its drives. Each object reads on its own, so that prefixes can be read in parallel.

#include "cli/Locations.h"

#include "machine/paths/Junctions.h"
#include "machine/root/MachineRoot.h"
#include "machine/registry/RegistryStore.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

class Prefix {
public:
    explicit Prefix(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return m_root.folder(); }
    const machine::MachineRoot& root() const { return m_root; }
    std::filesystem::path hiveFile(Hive hive) const;

    // The keys of the file that this program reads (every location's, where disabled entries are
    // kept, the Shell Folders and the search path), as the file is now. A missing user.reg is an
    // empty one (null, no error); a missing or malformed system.reg is an error.
    std::shared_ptr<const machine::RegistryFile> hive(Hive hive, std::string& error);
    // Applies `change` under the file's lock; false with a reason a user can act on.
    bool update(Hive hive, const std::function<bool(machine::RegistryFile&)>& change, std::string& error);

    // The Windows path of a folder location, and its host folder (which need not exist).
    std::string windowsFolder(const Location& location);
    std::optional<std::filesystem::path> hostFolder(const Location& location);
    // Where a disabled entry of `location` is kept: a key of ours in the location's registry file,
    // or a folder of ours beside drive_c that nothing boots from.
    static std::u16string disabledKey(const Location& location);
    // The keys of a registry file that this program reads and changes.
    static std::vector<std::u16string> keysRead(Hive hive);
    std::filesystem::path disabledFolder(const Location& location) const;

    // The machine's search path for a bare program name: PATH of system.reg's Environment, or of
    // the current control set in the SYSTEM hive of an offline installation. Empty where none.
    const std::string& searchPath();

    // Whether a Windows path names an existing file (not a folder) through the prefix's drives.
    bool fileExists(std::string_view windowsPath) const;
    std::string windowsDirectory() const;

private:
    machine::RegistryStore& store(Hive hive);
    std::optional<machine::MachineFolder> folderOf(const Location& location);

    machine::MachineRoot m_root;
    std::unique_ptr<machine::RegistryStore> m_system, m_user;
    std::shared_ptr<const machine::RegistryFile> m_read[2];
    std::optional<std::string> m_searchPath;
};

// Where the search path of a bare program name is kept, in system.reg.
inline constexpr std::u16string_view EnvironmentKey = u"System\\CurrentControlSet\\Control\\Session Manager\\Environment";

// The text of a REG_SZ or REG_EXPAND_SZ value, or nullopt.
std::optional<std::string> textValue(const machine::RegistryFile* file, std::u16string_view key, std::u16string_view name);

} // namespace cli
