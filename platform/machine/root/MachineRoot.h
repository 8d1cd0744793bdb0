#pragma once

// The host folder that holds the Windows machine: found from the environment and created with a
// minimal Windows on first use.

#include "machine/root/WindowsInstallation.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace machine {

struct JunctionTable;

class MachineRoot {
public:
    // Who keeps a machine. The program's own machine is one it made; there it keeps what is its
    // own, such as its class registration. Any other (a Wine prefix, an offline Windows) is the
    // user's, and only what the user asks for is written to it.
    enum class Keeper { User, Program };

    // The root of this process: PELLOMARCH_ROOT, else WINEPREFIX, else the machine chosen last
    // (see choose) where it still holds one, else ~/.wine where it holds a system.reg, else the
    // program's own machine, $XDG_DATA_HOME/pellomarch (~/.local/share/pellomarch). Found once;
    // nullopt with a reason in error() when it can be neither opened nor created. Only the
    // program's own places are created when missing: PELLOMARCH_ROOT and the data folder. A
    // WINEPREFIX must name a machine that is there already (see whyNoMachine).
    static const MachineRoot* current();
    // Makes the machine in `folder` this process's root from now on, and the machine chosen last,
    // which later starts of both front ends take where neither variable is set. The folder must
    // hold a machine already, but for the program's own, which is made when missing; false, with
    // the reason naming the folder, where it does not, and then nothing changes and nothing is
    // made. What current() handed out before stays valid and keeps its machine.
    static bool choose(const std::filesystem::path& folder, std::string& reason);
    // The program's own machine: the data folder's "pellomarch"; empty where no data folder is known.
    static std::filesystem::path ownMachineFolder();
    // Forgets the cached root so that the next current() looks at the environment again (tests).
    static void reset();
    static const std::string& error();
    // What the first current() has to tell the user, once: that the machine chosen last is no
    // longer one (it is forgotten then) and which the process opened instead. Empty afterwards,
    // and where there was nothing to tell.
    static std::string takeNotice();

    // A folder holding an offline Windows installation (see WindowsInstallation) is taken as one
    // when it is made: it is drive C:, and its registry is its hives.
    explicit MachineRoot(std::filesystem::path folder, Keeper keeper = Keeper::User);

    // Why `folder` holds no machine as it stands, a Wine prefix (it holds a system.reg) or an
    // offline Windows installation, said after the folder's name ("does not exist", "holds no
    // system.reg: ..."); empty where it holds one.
    static std::string whyNoMachine(const std::filesystem::path& folder);

    const std::filesystem::path& folder() const { return m_folder; }
    // Whether the program made this machine: the data folder, or a root that holds the mark it
    // leaves in each machine it creates. An offline Windows installation is never the program's.
    bool isOwnMachine() const { return m_keeper == Keeper::Program; }
    std::filesystem::path systemRegistryFile() const { return m_folder / "system.reg"; }
    const std::optional<WindowsInstallation>& windowsInstallation() const { return m_windows; }
    std::filesystem::path userRegistryFile() const { return m_folder / "user.reg"; }
    // Makes an empty user.reg where there is none yet (a root of our own has none until the user's
    // keys are first used), whole or not at all. False, errno set, when it cannot.
    bool ensureUserRegistry() const;
    // Whether the machine is a 64-bit Windows, which keeps the keys of 32-bit programs apart under
    // Software\Wow6432Node: as its installation says (see WindowsInstallation), else where
    // system.reg says #arch=win64. The file is read at each call: ask only where the view matters.
    bool is64Bit() const;

    // The machine's compatibility junctions (see Junctions): worked out when first asked for, and
    // again once user.reg has changed, so that mapping a path never reads the registry.
    std::shared_ptr<const JunctionTable> junctions() const;

private:
    std::filesystem::path m_folder;
    std::optional<WindowsInstallation> m_windows;
    Keeper m_keeper;
};

} // namespace machine
