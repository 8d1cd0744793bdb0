/*
 * Presents separate hives as one key tree by cutting the first component off a path and passing
 * the rest to the hive of that name. Reads go through MountedKeys, a set of the hives' keys taken
 * at the time of the read; changes go through MountedEdit, which wraps the edit of a single hive.
 * MachineHivesSource picks the hive, refuses a change that spans two, and calls advance() after an
 * update that succeeded. Hive names are compared with case folded, here and in both wrappers.
 */
#include "machine/hive/MachineHivesSource.h"

#include "machine/journal/RemovalJournal.h"
#include "machine/registry/RegistryText.h"
#include "machine/root/WindowsInstallation.h"

#include <algorithm>

namespace machine {

namespace {

namespace text = registry_text;

// The first component of `path` and what follows it.
std::u16string_view split(std::u16string_view path, std::u16string& inside)
{
    // "SOFTWARE\Vendor\App" returns "SOFTWARE" and leaves "Vendor\App" in inside. Without a
    // backslash the whole path is returned and inside is empty, which means the hive's own root.
    // The result is a view into path, so path must outlive it, while inside is a copy.
    const std::size_t slash = path.find(u'\\');
    inside = slash == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(slash + 1));
    return path.substr(0, slash);
}

// The machine key's keys: its root, which lists the hives, and the hives' keys below their names.
class MountedKeys final : public RegistryKeys {
public:
    struct Hive {
        std::u16string name;
        std::shared_ptr<const RegistryKeys> keys; // null: not read, as no key asked lies in it
    };
    explicit MountedKeys(std::vector<Hive> hives)
        : m_hives(std::move(hives))
    {
    }

    bool hasKey(std::u16string_view path) const override
    {
        std::u16string inside;
        // The empty path is the machine key itself, which exists whatever the hives hold. For it
        // route() finds no hive, so the test for an empty path has to stand beside the one on
        // keys.
        const RegistryKeys* keys = route(path, inside);
        return path.empty() || (keys && keys->hasKey(inside));
    }
    std::vector<std::u16string> subkeys(std::u16string_view path) const override
    {
        if (path.empty()) {
            std::vector<std::u16string> names;
            // Hives whose keys are null are listed too, so a name can appear here while hasKey()
            // for it answers false.
            for (const Hive& hive : m_hives)
                names.push_back(hive.name);
            return names;
        }
        std::u16string inside;
        const RegistryKeys* keys = route(path, inside);
        return keys ? keys->subkeys(inside) : std::vector<std::u16string>();
    }
    std::vector<RegistryValue> values(std::u16string_view path) const override
    {
        std::u16string inside;
        const RegistryKeys* keys = route(path, inside);
        return keys ? keys->values(inside) : std::vector<RegistryValue>();
    }
    std::optional<RegistryValue> value(std::u16string_view path, std::u16string_view name) const override
    {
        std::u16string inside;
        const RegistryKeys* keys = route(path, inside);
        return keys ? keys->value(inside, name) : std::nullopt;
    }
    std::optional<RegistryKeyInfo> header(std::u16string_view path) const override
    {
        // The root lies in no hive and so has no header to read; it gets a default one, which
        // keeps it distinct from a key that is not there (nullopt).
        if (path.empty())
            return RegistryKeyInfo{};
        std::u16string inside;
        const RegistryKeys* keys = route(path, inside);
        return keys ? keys->header(inside) : std::nullopt;
    }
    bool hasValues(std::u16string_view path) const override
    {
        std::u16string inside;
        const RegistryKeys* keys = route(path, inside);
        return keys && keys->hasValues(inside);
    }
    std::optional<std::size_t> positionOf(std::u16string_view path, std::u16string_view name) const override
    {
        std::u16string inside;
        const RegistryKeys* keys = route(path, inside);
        return keys ? keys->positionOf(inside, name) : std::nullopt;
    }
    bool keepsPlaces() const override { return true; }

private:
    // Null has two causes the callers treat alike: no hive has that name, or the hive was not
    // read. Both then look like a missing key. inside is filled in either case, but means
    // something only with a non-null result.
    const RegistryKeys* route(std::u16string_view path, std::u16string& inside) const
    {
        const std::u16string_view first = split(path, inside);
        for (const Hive& hive : m_hives)
            if (text::equalFolded(first, hive.name))
                return hive.keys.get();
        return nullptr;
    }

    std::vector<Hive> m_hives;
};

// An edit of one hive with the machine key's paths: the root stands above it, its own root cannot
// go, and the other keys are not there.
class MountedEdit final : public RegistryEdit {
public:
    // Neither argument is copied: the name is a view and the edit a reference, so the object must
    // not outlive the call that hands out the edit. update() makes it on the stack inside its
    // callback for that reason.
    MountedEdit(std::u16string_view hive, RegistryEdit& edit)
        : m_hive(hive)
        , m_edit(edit)
    {
    }

    bool hasKey(std::u16string_view path) const override
    {
        std::u16string inside;
        // Paths in another hive answer false, even if that hive has the key, because m_edit
        // reaches this hive alone.
        return path.empty() || (mine(path, inside) && m_edit.hasKey(inside));
    }
    std::vector<std::u16string> subkeys(std::u16string_view path) const override
    {
        std::u16string inside;
        return mine(path, inside) ? m_edit.subkeys(inside) : std::vector<std::u16string>();
    }
    std::vector<RegistryValue> values(std::u16string_view path) const override
    {
        std::u16string inside;
        return mine(path, inside) ? m_edit.values(inside) : std::vector<RegistryValue>();
    }
    std::optional<RegistryValue> value(std::u16string_view path, std::u16string_view name) const override
    {
        std::u16string inside;
        return mine(path, inside) ? m_edit.value(inside, name) : std::nullopt;
    }
    bool hasValues(std::u16string_view path) const override
    {
        std::u16string inside;
        return mine(path, inside) && m_edit.hasValues(inside);
    }
    std::optional<std::size_t> positionOf(std::u16string_view path, std::u16string_view name) const override
    {
        std::u16string inside;
        return mine(path, inside) ? m_edit.positionOf(inside, name) : std::nullopt;
    }
    bool keepsPlaces() const override { return m_edit.keepsPlaces(); }
    bool setValue(std::u16string_view path, RegistryValue value, std::size_t position) override
    {
        std::u16string inside;
        return mine(path, inside) && m_edit.setValue(inside, std::move(value), position);
    }
    bool deleteValue(std::u16string_view path, std::u16string_view name) override
    {
        std::u16string inside;
        return mine(path, inside) && m_edit.deleteValue(inside, name);
    }
    bool createKey(std::u16string_view path) override
    {
        std::u16string inside;
        return mine(path, inside) && m_edit.createKey(inside);
    }
    bool deleteKey(std::u16string_view path) override
    {
        std::u16string inside;
        // An empty inside is the hive's root key. Deleting "SOFTWARE" is refused here, while
        // "SOFTWARE\Vendor" goes on to the edit as "Vendor".
        return mine(path, inside) && !inside.empty() && m_edit.deleteKey(inside);
    }

private:
    // Fills inside as a side effect, so the callers must test mine() before they use inside; the
    // && and ?: in the methods above keep that order. The root path never matches, as its first
    // component is empty.
    bool mine(std::u16string_view path, std::u16string& inside) const { return text::equalFolded(split(path, inside), m_hive); }

    std::u16string_view m_hive;
    RegistryEdit& m_edit;
};

} // namespace

MachineHivesSource::MachineHivesSource(const WindowsInstallation& windows)
    : m_root(windows.root())
{
    // SOFTWARE must be added first and unconditionally: file() and writeRefusal() take
    // m_hives.front() without testing for an empty vector.
    m_hives.push_back({ u"SOFTWARE", HiveRegistrySource(windows.softwareHive(), windows.hibernationFile()) });
    if (windows.systemHive())
        m_hives.push_back({ u"SYSTEM", HiveRegistrySource(*windows.systemHive(), windows.hibernationFile()) });
}

MachineHivesSource::Mounted* MachineHivesSource::hiveOf(std::u16string_view path, std::u16string& inside)
{
    const std::u16string_view first = split(path, inside);
    auto found = std::find_if(m_hives.begin(), m_hives.end(), [&](const Mounted& m) { return text::equalFolded(first, m.name); });
    // The pointer goes into m_hives, which is filled in the constructor and not resized
    // afterwards; adding a hive later would invalidate pointers held by a running update.
    return found == m_hives.end() ? nullptr : &*found;
}

std::shared_ptr<const RegistryKeys> MachineHivesSource::read(const std::vector<std::u16string>& keys, Outcome& outcome)
{
    outcome = {};
    std::vector<MountedKeys::Hive> hives;
    // The empty string among the keys stands for the machine key's root. It makes every hive be
    // read, whereas a key inside a hive makes just that hive be read.
    const bool rootAsked = std::find(keys.begin(), keys.end(), std::u16string()) != keys.end();
    for (Mounted& mounted : m_hives) {
        const bool asked = std::any_of(keys.begin(), keys.end(), [&](const std::u16string& key) {
            std::u16string inside;
            return !key.empty() && text::equalFolded(split(key, inside), mounted.name);
        });
        std::shared_ptr<const RegistryKeys> read;
        if (asked || rootAsked) {
            Outcome found;
            read = mounted.source.read({}, found);
            // The root lists a hive that cannot be read, without its time.
            if (!read && asked) {
                // A hive that holds an asked key is required, so its failure becomes the failure
                // of the whole read. If only the root was asked, found is dropped and the outcome
                // stays as it was reset above.
                outcome = found;
                return nullptr;
            }
        }
        // Unread hives are added with null keys, so that the root still lists their names.
        hives.push_back({ mounted.name, std::move(read) });
    }
    return std::make_shared<MountedKeys>(std::move(hives));
}

bool MachineHivesSource::writableAt(std::u16string_view path)
{
    std::u16string inside;
    Mounted* hive = hiveOf(path, inside);
    // The root and paths outside the hives have no holder and are not writable.
    return hive && hive->source.writableAt(inside);
}

RegistrySource::Outcome MachineHivesSource::update(const std::vector<std::u16string>& keys,
                                                   const std::function<bool(RegistryEdit&)>& change,
                                                   const std::function<bool()>& beforeWrite)
{
    // All keys must agree on one holder, since one update writes one hive file. "SOFTWARE\A" and
    // "software\B" give inside = { "A", "B" } for one hive; "SOFTWARE\A" with "SYSTEM\B" is
    // refused before any hive is touched. The root's empty key is skipped, but a list with nothing
    // else finds no holder and is refused as well.
    Mounted* hive = nullptr;
    std::vector<std::u16string> inside;
    for (const std::u16string& key : keys) {
        std::u16string path;
        Mounted* holder = key.empty() ? nullptr : hiveOf(key, path);
        if ((!holder && !key.empty()) || (holder && hive && holder != hive))
            return { Status::Refused, "nothing can be changed beside the hives of " + m_root.string() };
        if (holder) {
            hive = holder;
            inside.push_back(std::move(path));
        }
    }
    if (!hive)
        return { Status::Refused, "nothing can be changed beside the hives of " + m_root.string() };
    Outcome outcome = hive->source.update(
        inside,
        [&](RegistryEdit& edit) {
            // The caller's change keeps using full paths such as "SOFTWARE\A", which the wrapper
            // translates for the hive's own edit.
            MountedEdit mounted(hive->name, edit);
            return change(mounted);
        },
        beforeWrite);
    if (outcome.ok())
        advance();
    return outcome;
}

RegistrySource::Outcome MachineHivesSource::removeValue(std::u16string_view path, std::u16string_view name, Removal& removal,
                                                        const RegistryFile*, const RegistryFile::Key*)
{
    // Reset first, so that a path in no hive returns with nothing marked as found or removed.
    removal = {};
    std::u16string inside;
    Mounted* hive = hiveOf(path, inside);
    if (!hive)
        return {};
    std::optional<RegistryValue> removed;
    std::size_t position = 0;
    Outcome outcome = hive->source.update(
        { inside },
        [&](RegistryEdit& edit) {
            // This edit is the hive's own, not a MountedEdit, so it takes the path inside the
            // hive. keyFound is set before the value is looked for, which lets the caller tell a
            // missing value from a missing key.
            removal.keyFound = edit.hasKey(inside);
            const std::vector<RegistryValue> values = edit.values(inside);
            auto found = std::find_if(values.begin(), values.end(), [&](const RegistryValue& v) { return text::equalFolded(v.name, name); });
            if (found == values.end())
                return false;
            // Value and position are taken before deleteValue, as the journal needs both and the
            // edit no longer has them afterwards. The third value of a key gets position 2.
            removed = *found;
            position = static_cast<std::size_t>(found - values.begin());
            removal.removed = edit.deleteValue(inside, name);
            return removal.removed;
        },
        // Kept first, as every removal of the Windows functions is, so that undo can take it back
        // to the place it held.
        [&] {
            // Dereferencing removed relies on the change having returned true, which it can do
            // only after removed was set.
            RemovalJournal::hiveValueRemoving(m_root, hive->source.file(), inside, *removed, position);
            return true;
        });
    if (outcome.ok())
        advance();
    // Declined is turned into a default Outcome, as for a path in no hive; what happened is then
    // told by the fields of removal.
    return outcome.status == Status::Declined ? Outcome{} : outcome;
}

} // namespace machine
