#pragma once

// An offline Windows installation as the startup set sees it. Its registry places are keys of its
// hives (the SOFTWARE hive, each profile's NTUSER.DAT), each a HiveRegistrySource; a disabled value
// stays in its own hive under Pellomarch\Disabled\<place> of HKLM\Software or of the user's
// HKCU\Software. A disabled StartUp file must leave the StartUp folder and anything else Windows
// reads, and nothing may be left on the Windows drive that the user did not ask for, so it waits on
// the Linux side, in $XDG_STATE_HOME/pellomarch/disabled/<root>/<place>/, beside the journal that
// can take it back.

#include "machine/startup/OpenedMachine.h"

#include <list>

namespace machine::startup {

class InstallationMachine final : public OpenedMachine {
public:
    explicit InstallationMachine(MachineRoot root);

    MachineKind kind() const override { return MachineKind::WindowsInstallation; }
    std::vector<Owner> owners() override;
    Result<MachineFile*> fileOf(const EntryName& place) override;
    Result<MachineFile*> fileNamed(const std::string& journalName) override;
    Result<MachineFolder> folderOf(const EntryName& place, bool make, std::filesystem::path* made) override;
    std::filesystem::path disabledFolder(const EntryName& place) const override;
    std::filesystem::path disabledTop() const override;
    std::optional<std::string> fileRefusal(const std::filesystem::path& folder) const override;
    std::optional<std::string> damageOf(const MachineFile& file) const override;
    std::uint32_t alsoStartable() const override;
    std::string searchPath() override;

protected:
    std::vector<std::u16string> extraKeys(const MachineFile&) const override { return {}; }

private:
    const WindowsInstallation& windows() const { return *m_root.windowsInstallation(); }
    MachineFile& profileFile(const UserProfile& profile);

    MachineFile m_software;
    std::vector<UserProfile> m_profiles;
    std::list<MachineFile> m_profileFiles; // made as the profiles are asked for
};

} // namespace machine::startup
