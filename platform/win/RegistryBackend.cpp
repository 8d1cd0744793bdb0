#include "win/RegistryBackend.h"

#include "machine/root/MachineRoot.h"
#include "machine/registry/RegistryFile.h"
#include "win/HiveRegistry.h"
#include "win/LiveBackend.h"

#include <map>

namespace win_registry {

namespace {

struct Hives {
    HiveRegistry machine;
    HiveRegistry classes;
};

// One pair per installation, kept for the process: handles hold their backend.
Hives& hivesOf(const machine::WindowsInstallation& windows)
{
    static std::map<std::filesystem::path, std::unique_ptr<Hives>> all;
    auto& slot = all[windows.root()];
    if (!slot)
        slot.reset(new Hives{HiveRegistry(windows, HiveRegistry::Access::ReadWrite), HiveRegistry(windows, HiveRegistry::Access::ReadOnly)});
    return *slot;
}

} // namespace

std::optional<BackendRoot> backendRoot(HKEY predefined)
{
    const machine::MachineRoot* root = machine::MachineRoot::current();
    if (!root)
        return std::nullopt;
    if (!root->windowsInstallation())
        return liveBackendRoot(*root, predefined);
    Hives& hives = hivesOf(*root->windowsInstallation());
    if (predefined == HKEY_LOCAL_MACHINE)
        return BackendRoot{&hives.machine, u""};
    if (predefined == HKEY_CLASSES_ROOT)
        return BackendRoot{&hives.classes, u"SOFTWARE\\Classes"};
    // Which profile's NTUSER.DAT would be meant is the caller's to say (the command line names
    // it); nothing may make a user.reg on someone's Windows drive either.
    return BackendRoot{};
}

} // namespace win_registry
