#pragma once

// A Wine prefix, or a machine of our own, as the startup set sees it: system.reg and user.reg,
// each through its running Wine server where one runs (see PrefixRegistrySource); the StartUp
// folders by the one rule of StartUpFolders; disabled files in pellomarch-disabled/<place>/ of the
// prefix folder, beside drive_c where no Windows path reaches.

#include "machine/startup/OpenedMachine.h"

namespace machine::startup {

class PrefixMachine final : public OpenedMachine {
public:
    PrefixMachine(MachineRoot root, bool readOnce);

    MachineKind kind() const override { return MachineKind::WinePrefix; }
    std::vector<Owner> owners() override;
    Result<MachineFile*> fileOf(const EntryName& place) override;
    Result<MachineFile*> fileNamed(const std::string& journalName) override;
    Result<MachineFolder> folderOf(const EntryName& place, bool make, std::filesystem::path* made) override;
    std::filesystem::path disabledFolder(const EntryName& place) const override;
    std::filesystem::path disabledTop() const override;
    std::uint32_t alsoStartable() const override { return 0; }
    std::string searchPath() override;

protected:
    std::vector<std::u16string> extraKeys(const MachineFile& file) const override;

private:
    MachineFile m_system, m_user;
};

} // namespace machine::startup
