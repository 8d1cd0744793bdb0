#pragma once

// A Windows installation on a host folder, such as the mount point of a Windows system partition:
// a folder that holds Windows/System32/config/SOFTWARE, each name in any letter case. That folder
// is drive C:, and its registry lives in the hives of the config folder and of the user profiles.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace machine {

struct UserProfile {
    std::string name;            // the profile folder's name, as on disk
    std::string sid;             // as ProfileList names it; empty for a profile found on disk only
    std::filesystem::path hive;  // its NTUSER.DAT: that user's HKEY_CURRENT_USER
};

class WindowsInstallation {
public:
    // nullopt where `root` holds no Windows installation. Every path is spelled as on disk.
    static std::optional<WindowsInstallation> at(const std::filesystem::path& root);

    const std::filesystem::path& root() const { return m_root; }
    const std::filesystem::path& windowsFolder() const { return m_windows; }
    const std::filesystem::path& configFolder() const { return m_config; }
    const std::filesystem::path& softwareHive() const { return m_software; }
    // The SYSTEM hive, where the config folder has one.
    const std::optional<std::filesystem::path>& systemHive() const { return m_system; }
    // Whether it is a 64-bit Windows: one whose Windows folder holds SysWOW64, where 32-bit programs
    // run, and whose SOFTWARE keeps their keys apart under Wow6432Node.
    bool is64Bit() const { return m_is64Bit; }
    // The root's hiberfil.sys, where there is one.
    std::optional<std::filesystem::path> hibernationFile() const;

    // The user profiles whose NTUSER.DAT exists: the accounts that ProfileList in the SOFTWARE hive
    // names (not the service accounts, which never log on), or, where the hive has no ProfileList,
    // the folders of Users but for Default, Default User, Public and All Users. In the order of
    // ProfileList, else by name.
    std::vector<UserProfile> userProfiles() const;

private:
    std::filesystem::path m_root, m_windows, m_config, m_software;
    std::optional<std::filesystem::path> m_system;
    bool m_is64Bit = false;
};

// The entry of `folder` whose name equals `name` without regard to (ASCII) case: `name` itself
// where it exists, else the first in name order. nullopt where there is none.
std::optional<std::filesystem::path> entryIgnoringCase(const std::filesystem::path& folder, std::string_view name);

} // namespace machine
