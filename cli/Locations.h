#pragma once

// The places a Wine prefix starts programs from, and when this Wine starts what each holds; and
// the places an offline Windows installation starts programs from (see windowsLocations).

#include <span>
#include <string>
#include <string_view>

namespace cli {

enum class Runs { SessionStart, Wineboot, Logon, LogonOnce, Never };
std::string_view runsName(Runs runs);

enum class Hive { Machine, User }; // system.reg, user.reg

struct Location {
    std::string_view id;
    Hive hive;
    // A registry location: the key's path in its file. A folder location: empty.
    std::u16string_view key;
    // A folder location: the Shell Folders value that names it, and its Windows path where the
    // prefix names none.
    std::u16string_view shellFolder;
    std::string_view defaultFolder;
    // What Wine does with an entry here that it can start (a REG_SZ value, any file).
    Runs runs;

    bool isFolder() const { return key.empty(); }
};

std::span<const Location> locations();
// nullptr for an id that names no location.
const Location* findLocation(std::string_view id);

// The places of an offline Windows installation. Keys are paths in the SOFTWARE hive (Hive::Machine)
// or in a profile's NTUSER.DAT (Hive::User); a folder's defaultFolder is its path below the root
// ("{profile}" standing for the profile's folder), with '/' between the parts.
std::span<const Location> windowsLocations();
const Location* findWindowsLocation(std::string_view id);

// Where Wine finds a prefix's folders: Software\...\Explorer\Shell Folders of the file of `hive`.
inline constexpr std::u16string_view ShellFoldersKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

} // namespace cli
