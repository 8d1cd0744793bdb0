#include "cli/Locations.h"

namespace cli {

namespace {

// What Windows does at a logon: Explorer runs the machine's and the user's Run, RunOnce (deleting
// each value as it starts it), the policy Run keys, the 32-bit views of HKLM, and both StartUp
// folders. A value that is not REG_SZ or REG_EXPAND_SZ is not started (see Listing).
constexpr Location Table[] = {
    { "hklm-run", Hive::Machine, u"Microsoft\\Windows\\CurrentVersion\\Run", {}, {}, Runs::Logon },
    { "hklm-run-wow64", Hive::Machine, u"Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", {}, {}, Runs::Logon },
    { "hklm-runonce", Hive::Machine, u"Microsoft\\Windows\\CurrentVersion\\RunOnce", {}, {}, Runs::LogonOnce },
    { "hklm-runonce-wow64", Hive::Machine, u"Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce", {}, {}, Runs::LogonOnce },
    { "hklm-policies-run", Hive::Machine, u"Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run", {}, {}, Runs::Logon },
    { "common-startup", Hive::Machine, {}, {}, "ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp", Runs::Logon },
    { "hkcu-run", Hive::User, u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", {}, {}, Runs::Logon },
    { "hkcu-runonce", Hive::User, u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", {}, {}, Runs::LogonOnce },
    { "hkcu-policies-run", Hive::User, u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run", {}, {}, Runs::Logon },
    { "user-startup", Hive::User, {}, {}, "{profile}/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp", Runs::Logon },
};

} // namespace

std::span<const Location> windowsLocations() { return Table; }

const Location* findWindowsLocation(std::string_view id)
{
    for (const Location& location : Table)
        if (location.id == id)
            return &location;
    return nullptr;
}

} // namespace cli
