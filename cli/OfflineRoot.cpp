#include "cli/OfflineRoot.h"

#include "machine/startup/RegistryData.h"

#include "machine/hive/HiveStore.h"
#include "machine/hive/HiveWriteCheck.h"
#include "machine/registry/RegistryText.h"
#include "machine/registry/RegistryTypes.h"
#include "machine/journal/RemovalJournal.h"

#include <cctype>
#include <sys/statvfs.h>
#include <system_error>

namespace cli {

namespace text = machine::registry_text;

namespace {

// tolower is undefined for negative values, so every char passes through unsigned char before it
// is folded.
bool sameAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The root's path as one folder name: every byte but letters, digits, '.', '-' and '_' as %XX.
std::string escapedPath(const std::filesystem::path& path)
{
    // "/mnt/win" becomes "%2Fmnt%2Fwin": '/' is 0x2F, so the high half gives '2' and the low half
    // 'F'. '%' is escaped too, as %25, so two different paths cannot end up with the same name.
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_')
            out += static_cast<char>(c);
        else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// A top-level key has no backslash and gives an empty view, which ends the climb in
// pruneEmptyKeys. The result points into the caller's key and must be copied before that key
// changes.
std::u16string_view parentOf(std::u16string_view key)
{
    std::size_t slash = key.rfind(u'\\');
    return slash == std::u16string_view::npos ? std::u16string_view() : key.substr(0, slash);
}

// Whether a key lies below the Pellomarch key of a SOFTWARE hive or of an NTUSER.DAT.
bool isOwnKey(std::u16string_view key)
{
    std::u16string folded = text::fold(key);
    for (std::u16string_view own : { u"pellomarch", u"software\\pellomarch" })
        if (folded.starts_with(own) && (folded.size() == own.size() || folded[own.size()] == u'\\'))
            return true;
    return false;
}

// `top` itself counts as below. An empty `top`, the default in pruneEmptyKeys, matches no key.
bool isBelow(std::u16string_view key, std::u16string_view top)
{
    std::u16string k = text::fold(key), t = text::fold(top);
    return !t.empty() && k.starts_with(t) && (k.size() == t.size() || k[t.size()] == u'\\');
}

} // namespace

// Splits at the first '/', and looks for '@' only before it, so a name may hold both:
// "LOCATION@Ann/a/b@c" gives the user "Ann" and the name "a/b@c". An unknown location, an empty
// name where one is wanted, and an '@' with nothing after it are all refused.
std::optional<OfflineReference> parseOfflineReference(std::string_view text, bool withName)
{
    OfflineReference out;
    std::string_view place = text;
    if (withName) {
        std::size_t slash = text.find('/');
        if (slash == std::string_view::npos || slash + 1 == text.size())
            return std::nullopt;
        place = text.substr(0, slash);
        out.name = std::string(text.substr(slash + 1));
    }
    std::size_t at = place.find('@');
    out.location = findWindowsLocation(place.substr(0, at));
    if (!out.location || (at != std::string_view::npos && at + 1 == place.size()))
        return std::nullopt;
    if (at != std::string_view::npos)
        out.user = std::string(place.substr(at + 1));
    return out;
}

OfflineRoot::OfflineRoot(const machine::WindowsInstallation& windows)
    : m_windows(windows)
{
}

// `place.location` must be set, as it is in every reference that parseOfflineReference returns.
std::optional<std::filesystem::path> OfflineRoot::hiveOf(const OfflineReference& place, std::string& error) const
{
    const std::string id(place.location->id);
    if (place.location->hive == Hive::Machine) {
        if (!place.user.empty()) {
            error = id + " is a place of the machine, not of a profile (no @" + place.user + ")";
            return std::nullopt;
        }
        return m_windows.softwareHive();
    }
    if (place.user.empty()) {
        error = id + " is a place of each user profile: name one, as in " + id + "@PROFILE (see pellomarch-cli list)";
        return std::nullopt;
    }
    std::vector<machine::UserProfile> profiles = m_windows.userProfiles();
    // All profiles are tried for an exact match before case is ignored: with profiles "ann" and
    // "Ann", "Ann" finds the second, while "ANN" takes whichever is listed first.
    for (bool exact : { true, false })
        for (const machine::UserProfile& profile : profiles)
            if (exact ? profile.name == place.user : sameAscii(profile.name, place.user))
                return profile.hive;
    error = m_windows.root().string() + " has no user profile " + place.user + " with an NTUSER.DAT";
    return std::nullopt;
}

std::u16string OfflineRoot::disabledKey(const Location& location)
{
    // The root of a SOFTWARE hive is already HKLM\Software, while an NTUSER.DAT holds Software as
    // a key of its own, hence the longer path for users.
    std::u16string key = location.hive == Hive::Machine ? u"Pellomarch\\Disabled\\" : u"Software\\Pellomarch\\Disabled\\";
    for (char c : location.id)
        key += static_cast<char16_t>(c);
    return key;
}

std::optional<std::filesystem::path> OfflineRoot::liveFolder(const OfflineReference& place, bool make, std::string& error,
                                                           std::filesystem::path* made) const
{
    std::string_view parts = place.location->defaultFolder;
    std::filesystem::path base = m_windows.root();
    // The hive says whether the place is the machine's or a profile's, and which profile's.
    std::optional<std::filesystem::path> hive = hiveOf(place, error);
    if (!hive)
        return std::nullopt;
    if (parts.starts_with("{profile}/")) {
        base = hive->parent_path();
        parts.remove_prefix(std::string_view("{profile}/").size());
    }
    while (!parts.empty()) {
        std::size_t slash = parts.find('/');
        std::string_view part = parts.substr(0, slash);
        if (auto found = machine::entryIgnoringCase(base, part))
            base = *found;
        else {
            base /= std::string(part);
            std::error_code failed;
            // create_directory also returns false, but without an error, where the folder has
            // appeared since the lookup; that counts as success. Without `make` the call is not
            // reached and nothing is created.
            if (!make || (!std::filesystem::create_directory(base, failed) && failed)) {
                error = "the folder " + base.string() + (make ? " cannot be made: " + failed.message() : " does not exist");
                return std::nullopt;
            }
            // Only the topmost new folder is kept, so `made` must come in empty: where Programs
            // and StartUp are both missing, it names Programs. It stays set if a deeper folder
            // then fails, so the caller still knows what was made.
            if (made && made->empty())
                *made = base;
        }
        parts = slash == std::string_view::npos ? std::string_view() : parts.substr(slash + 1);
    }
    return base;
}

std::filesystem::path OfflineRoot::disabledFolder(const OfflineReference& place) const
{
    std::error_code ignored;
    // Resolving links and dots first gives one installation the same folder however its root was
    // typed. The name follows the path, so the same drive mounted elsewhere gets another folder.
    std::filesystem::path root = std::filesystem::weakly_canonical(std::filesystem::absolute(m_windows.root(), ignored), ignored);
    return machine::RemovalJournal::defaultFile().parent_path() / "disabled" / escapedPath(root) / place.place();
}

std::shared_ptr<const machine::Hive> OfflineRoot::read(const std::filesystem::path& hive, std::string& error) const
{
    machine::HiveStore& store = machine::HiveStore::forFile(hive, m_windows.hibernationFile());
    machine::HiveStore::Status status {};
    std::shared_ptr<const machine::Hive> read = store.load(status);
    if (!read)
        error = "cannot read " + hive.string() + (store.error().empty() ? "" : ": " + store.error());
    return read;
}

bool OfflineRoot::update(const std::filesystem::path& hive, const std::function<bool(machine::Hive&)>& change,
                         std::string& error) const
{
    using Status = machine::HiveStore::Status;
    machine::HiveStore::sayRefusals(false); // the reason goes into the command's message
    machine::HiveStore& store = machine::HiveStore::forFile(hive, m_windows.hibernationFile());
    bool changed = false;
    // `changed` keeps the answer of `change` apart from the store's status, so that a change which
    // declines can be told from a write that fails.
    Status status = store.update([&](machine::Hive& h) { return changed = change(h); });
    if (status == Status::Ok)
        return changed; // a change that declines says why in `error`
    // The store is asked for a refusal only on AccessDenied. That text comes first, then the
    // store's own error, then the general message.
    std::optional<std::string> refusal = status == Status::AccessDenied ? store.writeRefusal() : std::nullopt;
    error = refusal ? *refusal + "; nothing was changed" : store.error().empty() ? "cannot write " + hive.string() : store.error();
    return false;
}

// For the root /mnt/w, the hive /mnt/w/Windows/System32/config/SOFTWARE is journalled as
// Windows/System32/config/SOFTWARE. No mount point is stored, so hiveOfJournalName can join the
// name to whatever root is in use.
std::string OfflineRoot::journalName(const std::filesystem::path& hive) const
{
    return hive.lexically_relative(m_windows.root()).generic_string();
}

std::optional<std::filesystem::path> OfflineRoot::hiveOfJournalName(const std::string& name, std::string& error) const
{
    // The name serves only for comparison: what is returned comes from the installation's own
    // list. Normalizing both sides folds "." and ".." before they are compared.
    const std::filesystem::path wanted = (m_windows.root() / name).lexically_normal();
    std::vector<std::filesystem::path> hives { m_windows.softwareHive() };
    if (m_windows.systemHive())
        hives.push_back(*m_windows.systemHive());
    for (const machine::UserProfile& profile : m_windows.userProfiles())
        hives.push_back(profile.hive);
    for (const std::filesystem::path& hive : hives)
        if (hive.lexically_normal() == wanted)
            return hive;
    error = "the journal names the hive " + name + ", which is none of " + m_windows.root().string() + "'s";
    return std::nullopt;
}

std::string OfflineRoot::searchPath() const
{
    std::string ignored;
    std::shared_ptr<const machine::Hive> system = m_windows.systemHive() ? read(*m_windows.systemHive(), ignored) : nullptr;
    const machine::RegistryValue* current = system ? system->value(u"Select", u"Current") : nullptr;
    if (!current || current->type != machine::REG_DWORD || current->data.size() != 4)
        return {};
    const std::string set = machine::startup::commandOf(*current);
    if (set.size() > 3)
        return {};
    const std::u16string key = u"ControlSet" + text::toUtf16(std::string(3 - set.size(), '0') + set)
        + u"\\Control\\Session Manager\\Environment";
    const machine::RegistryValue* path = system->value(key, u"Path");
    if (!path || (path->type != machine::REG_SZ && path->type != machine::REG_EXPAND_SZ))
        return {};
    return machine::startup::commandOf(*path);
}

std::optional<std::string> OfflineRoot::fileRefusal(const std::filesystem::path& folder) const
{
    if (auto hiberfil = m_windows.hibernationFile(); hiberfil && machine::holdsHibernationImage(*hiberfil))
        return "Windows is hibernated or was shut down with fast startup (" + hiberfil->string()
            + " holds its image) and would undo a change of its files as it resumes; nothing was changed";
    // statvfs fails on a path that does not exist, so for a folder still to be made the nearest
    // existing parent is asked. The root is its own parent, which ends the climb there.
    std::filesystem::path existing = folder;
    std::error_code ignored;
    while (!existing.empty() && !std::filesystem::exists(existing, ignored) && existing != existing.parent_path())
        existing = existing.parent_path();
    struct statvfs info {};
    // A failing statvfs is not taken as a refusal.
    if (::statvfs(existing.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY))
        return existing.string() + " is on a file system mounted read-only; nothing was changed";
    return std::nullopt;
}

// Works from the leaf upwards, since a parent is empty only once its child is gone. From
// Pellomarch\Disabled\X it can remove X, Disabled and Pellomarch; in a user's hive it stops at
// Software, which is not our key unless `createdTop` covers it. The first key that is missing,
// holds a value or subkey, or cannot be deleted ends it quietly.
void pruneEmptyKeys(machine::Hive& hive, std::u16string key, std::u16string_view createdTop)
{
    while (!key.empty() && (isOwnKey(key) || isBelow(key, createdTop))) {
        if (!hive.hasKey(key) || !hive.values(key).empty() || !hive.subkeys(key).empty())
            return;
        if (hive.deleteKey(key) != machine::RegistryFile::DeleteResult::Deleted)
            return;
        key = std::u16string(parentOf(key));
    }
}

} // namespace cli
