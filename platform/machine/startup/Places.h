#pragma once

// The places a Windows machine starts programs from, and when each runs what it holds: one table
// for a Wine prefix (what Wine 8's boot reads) and one for an offline Windows installation (what a
// logon reads). Plain data, for every front end.

#include <span>
#include <string>
#include <string_view>

namespace machine::startup {

enum class Runs { SessionStart, Wineboot, Logon, LogonOnce, Never };
std::string_view runsName(Runs runs);

// Whose registry file holds a place's key or names its folder: the machine's (system.reg, the
// SOFTWARE hive) or the user's (user.reg, a profile's NTUSER.DAT).
enum class Scope { Machine, User };

// A registry place of the machine's file can be the view 64-bit Windows keeps for 32-bit programs.
enum class View { Native, Programs32 };

enum class Folder { None, UserStartUp, CommonStartUp };

struct Place {
    std::string_view id;
    std::string_view title; // in plain words, for a window's list of places
    Scope scope;
    View view;
    // A registry place: its key below Software\Microsoft\Windows\CurrentVersion ("Run",
    // "Policies\Explorer\Run"). A folder place: empty, and `folder` says which.
    std::u16string_view key;
    Folder folder;
    // What the system does with an entry here that it can start.
    Runs runs;

    bool isFolder() const { return folder != Folder::None; }
};

enum class MachineKind { WinePrefix, WindowsInstallation };

std::span<const Place> places(MachineKind kind);
// nullptr for an id that names no place of that kind of machine.
const Place* findPlace(MachineKind kind, std::string_view id);
// The folder place that the Windows 95 path <windir>\Start Menu\Programs\StartUp stands for: the
// user's StartUp folder in a Wine prefix (and in a machine of our own), the machine-wide one in an
// offline Windows, whose users each have a folder of their own.
const Place& startMenuStartUp(MachineKind kind);

// The path of a registry place's key in its file. `rootIsSoftware`: the file's root is
// HKLM\Software itself, as in the SOFTWARE hive; else Software lies below it.
std::u16string keyPath(const Place& place, bool rootIsSoftware);
// Where a disabled entry of a registry place is kept in the same file: Software\Pellomarch\Disabled\<id>.
std::u16string disabledKeyPath(const Place& place, bool rootIsSoftware);

} // namespace machine::startup
