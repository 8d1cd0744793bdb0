#include "cli/Locations.h"

namespace cli {

namespace {

// Measured against Wine 8's boot in a 64-bit prefix: a session start (`wineboot --init`, run when
// the server starts) runs RunServicesOnce, RunServices and RunOnce of HKLM, the last in both
// registry views; a plain `wineboot` also runs HKLM's Run (both views), HKCU's Run and the user's
// StartUp folder. Wine reads no other place here, and runs no value that is not REG_SZ.
constexpr Location Table[] = {
    { "hklm-run", Hive::Machine, u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", {}, {}, Runs::Wineboot },
    { "hklm-run-wow64", Hive::Machine, u"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", {}, {}, Runs::Wineboot },
    { "hkcu-run", Hive::User, u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", {}, {}, Runs::Wineboot },
    { "hklm-runonce", Hive::Machine, u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", {}, {}, Runs::SessionStart },
    { "hklm-runonce-wow64", Hive::Machine, u"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce", {}, {}, Runs::SessionStart },
    { "hklm-runservices", Hive::Machine, u"Software\\Microsoft\\Windows\\CurrentVersion\\RunServices", {}, {}, Runs::SessionStart },
    { "hklm-runservicesonce", Hive::Machine, u"Software\\Microsoft\\Windows\\CurrentVersion\\RunServicesOnce", {}, {}, Runs::SessionStart },
    { "hkcu-runonce", Hive::User, u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", {}, {}, Runs::Never },
    { "hklm-policies-run", Hive::Machine, u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run", {}, {}, Runs::Never },
    { "user-startup", Hive::User, {}, u"Startup", "", Runs::Wineboot },
    { "common-startup", Hive::Machine, {}, u"Common Startup", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp", Runs::Never },
};

} // namespace

std::string_view runsName(Runs runs)
{
    switch (runs) {
    case Runs::SessionStart: return "session-start";
    case Runs::Wineboot: return "wineboot";
    case Runs::Logon: return "logon";
    case Runs::LogonOnce: return "logon-once";
    case Runs::Never: return "never";
    }
    return "never";
}

std::span<const Location> locations() { return Table; }

const Location* findLocation(std::string_view id)
{
    for (const Location& location : Table)
        if (location.id == id)
            return &location;
    return nullptr;
}

} // namespace cli
