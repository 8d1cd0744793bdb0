#pragma once

// An offline Windows installation as the commands that change it see it. Its registry places are
// keys of its hives, changed through machine::HiveStore (a new file beside the hive, renamed over
// it); a disabled value moves to Pellomarch\Disabled\<location> under HKLM\Software or HKCU\Software
// of its own hive, type and bytes kept. A disabled StartUp file must leave the StartUp folder and
// anything else Windows reads, and nothing may be left on the Windows drive that the user did not
// ask for, so it waits on the Linux side, in $XDG_STATE_HOME/pellomarch/disabled/<root>/<place>/,
// beside the journal that can take it back.

#include "cli/Locations.h"

#include "machine/hive/Hive.h"
#include "machine/root/WindowsInstallation.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// LOCATION[@PROFILE]/NAME of an installation, or LOCATION[@PROFILE] where `withName` is false.
struct OfflineReference {
    const Location* location = nullptr;
    std::string user; // the profile of a per-user place; else empty
    std::string name;

    std::string place() const { return user.empty() ? std::string(location->id) : std::string(location->id) + "@" + user; }
};
std::optional<OfflineReference> parseOfflineReference(std::string_view text, bool withName = true);

class OfflineRoot {
public:
    explicit OfflineRoot(const machine::WindowsInstallation& windows);

    const machine::WindowsInstallation& windows() const { return m_windows; }

    // The hive of a registry place; nullopt with the reason where the profile is not there, or a
    // per-user place names none (or a machine place one).
    std::optional<std::filesystem::path> hiveOf(const OfflineReference& place, std::string& error) const;
    // Where the disabled values of a location are kept in its hive.
    static std::u16string disabledKey(const Location& location);

    // The StartUp folder of a folder place as it is on disk; with `make`, made where missing, the
    // first folder made in `made`.
    std::optional<std::filesystem::path> liveFolder(const OfflineReference& place, bool make, std::string& error,
                                                    std::filesystem::path* made = nullptr) const;
    std::filesystem::path disabledFolder(const OfflineReference& place) const;

    std::shared_ptr<const machine::Hive> read(const std::filesystem::path& hive, std::string& error) const;
    // Applies `change` under the hive's lock; false with a reason a user can act on (among them
    // why Windows would find the hive inconsistent), or where `change` declines.
    bool update(const std::filesystem::path& hive, const std::function<bool(machine::Hive&)>& change, std::string& error) const;

    // A hive as the journal names it (its path below the root), and back: only the installation's
    // own hives are taken.
    std::string journalName(const std::filesystem::path& hive) const;
    std::optional<std::filesystem::path> hiveOfJournalName(const std::string& name, std::string& error) const;

    // PATH of the SYSTEM hive's current control set (Select\Current), as it stands there; empty
    // where the installation has no SYSTEM hive or it names none.
    std::string searchPath() const;

    // Why no file in `folder` of the installation may be changed now; nullopt where it may.
    std::optional<std::string> fileRefusal(const std::filesystem::path& folder) const;

private:
    const machine::WindowsInstallation& m_windows;
};

// Removes `key` and then each parent that holds nothing, as long as they are our own keys (below
// Pellomarch) or below `createdTop` (a key this program made, inclusive).
void pruneEmptyKeys(machine::Hive& hive, std::u16string key, std::u16string_view createdTop = {});

} // namespace cli
