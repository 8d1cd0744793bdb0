// The machines of the Machine menu.

#include "app/MachineList.h"

#include "resource.h"
#include "win/MachineChoice.h"

#include "win/MachineDiscovery.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace {

namespace fs = std::filesystem;

std::vector<fs::path>& openedFolders()
{
    static std::vector<fs::path> folders;
    return folders;
}

// Folders compare as the files they lead to, so a link to a bottle is that bottle.
fs::path sameFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(folder, ec);
    return ec ? folder.lexically_normal() : canonical;
}

// A folder as its user writes it: below the home folder with "~".
CString shownFolder(const fs::path& folder)
{
    const char* home = std::getenv("HOME");
    if (home && *home) {
        const fs::path relative = folder.lexically_relative(sameFolder(home));
        if (relative == ".")
            return CString("~");
        if (!relative.empty() && *relative.begin() != "..")
            return CString("~/" + relative.string());
    }
    return CString(folder.string());
}

struct Launcher {
    std::string_view id;
    const char* title;
    bool namesItsMachines; // else the folder is what a person knows the machine by
};

constexpr Launcher Launchers[] = {
    {"WINEPREFIX", "WINEPREFIX", false}, {"wine", "Wine", false},         {"bottles", "Bottles", true},
    {"lutris", "Lutris", true},          {"steam", "Steam", true},        {"playonlinux", "PlayOnLinux", true},
    {"heroic", "Heroic", true},          {"winetricks", "winetricks", true}, {"crossover", "CrossOver", true},
    {"windows", "Windows", false},
};

CMachineEntry entryOf(const machine::discovery::FoundPrefix& found)
{
    for (const Launcher& launcher : Launchers) {
        if (launcher.id == found.launcher)
            return {CString(found.folder.string()),
                    launcher.namesItsMachines ? CString(found.name) : shownFolder(found.folder), launcher.title};
    }
    // A launcher this list does not know yet still names its machines.
    if (!found.launcher.empty())
        return {CString(found.folder.string()), CString(found.name), CString(found.launcher)};
    return {CString(found.folder.string()), shownFolder(found.folder), CString()};
}

bool listed(const std::vector<CMachineEntry>& machines, const fs::path& folder)
{
    const fs::path same = sameFolder(folder);
    for (const CMachineEntry& machine : machines)
        if (sameFolder(machine.m_folder.str()) == same)
            return true;
    return false;
}

} // namespace

std::vector<CMachineEntry> FindMachines()
{
    std::vector<CMachineEntry> machines;
    for (const machine::discovery::FoundPrefix& found : machine::discovery::discoverUserRoots().roots)
        machines.push_back(entryOf(found));
    std::vector<fs::path> others = openedFolders();
    if (const std::string shown = win::MachineRootFolder(); !shown.empty())
        others.emplace_back(shown);
    const fs::path own = win::OwnMachineFolder();
    for (const fs::path& folder : others) {
        if (!listed(machines, folder) && sameFolder(folder) != sameFolder(own))
            machines.push_back({CString(sameFolder(folder).string()), shownFolder(sameFolder(folder)), CString()});
    }
    if (!own.empty() && !listed(machines, own)) {
        CString name;
        name.LoadString(IDS_MACHINE_OWN);
        machines.push_back({CString(own.string()), name, CString("Pellomarch")});
    }
    return machines;
}

void RememberOpenedMachine(const CString& folder)
{
    const fs::path same = sameFolder(folder.str());
    for (const fs::path& opened : openedFolders())
        if (opened == same)
            return;
    openedFolders().push_back(same);
}

int ShownMachine(const std::vector<CMachineEntry>& machines)
{
    const std::string shown = win::MachineRootFolder();
    if (shown.empty())
        return -1;
    const fs::path same = sameFolder(shown);
    for (std::size_t i = 0; i < machines.size(); ++i)
        if (sameFolder(machines[i].m_folder.str()) == same)
            return static_cast<int>(i);
    return -1;
}

CString MenuTextOf(const CMachineEntry& machine)
{
    std::string text;
    for (char c : machine.m_name.str()) {
        text += c;
        if (c == '&')
            text += '&';
    }
    if (!machine.m_launcher.IsEmpty())
        text += " (" + machine.m_launcher.str() + ")";
    return CString(text);
}
