#include "machine/startup/Places.h"

#include "machine/registry/KnownKeys.h"

namespace machine::startup {

namespace {

using enum Scope;
using enum View;
using enum Runs;

// Measured against Wine 8's boot in a 64-bit prefix: a session start (`wineboot --init`, run when
// the server starts) runs RunServicesOnce, RunServices and RunOnce of HKLM, the last in both
// registry views; a plain `wineboot` also runs HKLM's Run (both views), HKCU's Run and the user's
// StartUp folder. Wine reads no other place here, and runs no value that is not REG_SZ.
constexpr Place PrefixPlaces[] = {
    { "hklm-run", "Run", Machine, Native, u"Run", Folder::None, Wineboot },
    { "hklm-run-wow64", "Run (32-bit programs)", Machine, Programs32, u"Run", Folder::None, Wineboot },
    { "hkcu-run", "Run (this user)", User, Native, u"Run", Folder::None, Wineboot },
    { "hklm-runonce", "RunOnce", Machine, Native, u"RunOnce", Folder::None, SessionStart },
    { "hklm-runonce-wow64", "RunOnce (32-bit programs)", Machine, Programs32, u"RunOnce", Folder::None, SessionStart },
    { "hklm-runservices", "RunServices", Machine, Native, u"RunServices", Folder::None, SessionStart },
    { "hklm-runservicesonce", "RunServicesOnce", Machine, Native, u"RunServicesOnce", Folder::None, SessionStart },
    { "hkcu-runonce", "RunOnce (this user)", User, Native, u"RunOnce", Folder::None, Never },
    { "hklm-policies-run", "Run by policy", Machine, Native, known_keys::PoliciesRun, Folder::None, Never },
    { "hkcu-policies-run", "Run by policy (this user)", User, Native, known_keys::PoliciesRun, Folder::None, Never },
    { "user-startup", "StartUp folder (this user)", User, Native, {}, Folder::UserStartUp, Wineboot },
    { "common-startup", "StartUp folder (all users)", Machine, Native, {}, Folder::CommonStartUp, Never },
};

// What Windows does at a logon: Explorer runs the machine's and the user's Run, RunOnce (deleting
// each value as it starts it), the policy Run keys, the 32-bit views of HKLM, and both StartUp
// folders. A value that is not REG_SZ or REG_EXPAND_SZ is not started.
constexpr Place WindowsPlaces[] = {
    { "hklm-run", "Run", Machine, Native, u"Run", Folder::None, Logon },
    { "hklm-run-wow64", "Run (32-bit programs)", Machine, Programs32, u"Run", Folder::None, Logon },
    { "hklm-runonce", "RunOnce", Machine, Native, u"RunOnce", Folder::None, LogonOnce },
    { "hklm-runonce-wow64", "RunOnce (32-bit programs)", Machine, Programs32, u"RunOnce", Folder::None, LogonOnce },
    { "hklm-policies-run", "Run by policy", Machine, Native, known_keys::PoliciesRun, Folder::None, Logon },
    { "common-startup", "StartUp folder (all users)", Machine, Native, {}, Folder::CommonStartUp, Logon },
    { "hkcu-run", "Run (this user)", User, Native, u"Run", Folder::None, Logon },
    { "hkcu-runonce", "RunOnce (this user)", User, Native, u"RunOnce", Folder::None, LogonOnce },
    { "hkcu-policies-run", "Run by policy (this user)", User, Native, known_keys::PoliciesRun, Folder::None, Logon },
    { "user-startup", "StartUp folder (this user)", User, Native, {}, Folder::UserStartUp, Logon },
};

std::u16string belowSoftware(std::u16string_view path, bool rootIsSoftware)
{
    return rootIsSoftware ? std::u16string(path) : known_keys::join(known_keys::Software, path);
}

} // namespace

std::string_view runsName(Runs runs)
{
    switch (runs) {
    case SessionStart: return "session-start";
    case Wineboot: return "wineboot";
    case Logon: return "logon";
    case LogonOnce: return "logon-once";
    case Never: return "never";
    }
    return "never";
}

std::span<const Place> places(MachineKind kind)
{
    if (kind == MachineKind::WindowsInstallation)
        return WindowsPlaces;
    return PrefixPlaces;
}

const Place* findPlace(MachineKind kind, std::string_view id)
{
    for (const Place& place : places(kind))
        if (place.id == id)
            return &place;
    return nullptr;
}

const Place& startMenuStartUp(MachineKind kind)
{
    return *findPlace(kind, kind == MachineKind::WindowsInstallation ? "common-startup" : "user-startup");
}

std::u16string keyPath(const Place& place, bool rootIsSoftware)
{
    std::u16string path = known_keys::join(known_keys::CurrentVersion, place.key);
    if (place.view == Programs32)
        path = known_keys::join(known_keys::Wow6432Node, path);
    return belowSoftware(path, rootIsSoftware);
}

std::u16string disabledKeyPath(const Place& place, bool rootIsSoftware)
{
    std::u16string path = known_keys::join(known_keys::PellomarchDisabled, std::u16string(place.id.begin(), place.id.end()));
    return belowSoftware(path, rootIsSoftware);
}

} // namespace machine::startup
