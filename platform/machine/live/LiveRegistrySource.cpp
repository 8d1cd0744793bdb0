/*
 * Presents keys of a running Wine server as an in-memory registry file, so that they can be read
 * and edited like a saved one. fetch() reads the keys through LiveRegistry, writes them out as
 * registry file text and parses that. read() hands out the result, while update() lets the caller
 * edit a copy and sends only the differences back through LiveRegistry::apply(). Fetched keys are
 * not kept between calls, so each call starts from the server's present state.
 */
#include "machine/live/LiveRegistrySource.h"

#include "machine/registry/KeyPath.h"
#include "machine/registry/RegistryFileKeys.h"
#include "machine/registry/RegistryFormat.h"
#include "machine/registry/RegistryText.h"

#include <algorithm>
#include <set>

namespace machine {

namespace format = registry_format;

LiveRegistrySource::LiveRegistrySource(LiveRegistry live, std::u16string root, std::filesystem::path file)
    : m_live(std::move(live))
    , m_root(std::move(root))
    , m_file(std::move(file))
{
}

std::u16string LiveRegistrySource::fullPath(std::u16string_view key) const
{
    // An empty key means the root itself, which must not get a trailing separator.
    return key.empty() ? m_root : m_root + u"\\" + std::u16string(key);
}

std::string LiveRegistrySource::unanswered() const
{
    return "the running Wine server of " + m_file.parent_path().string() + " did not answer for its registry";
}

// The keys as the server has them, as a registry file of their own; a key's direct subkeys are
// there as keys without values, so that the file knows them.
std::optional<RegistryFile> LiveRegistrySource::fetch(const std::vector<std::u16string>& keys, Outcome& outcome) const
{
    std::string text = format::prologue(m_root == u"HKEY_CURRENT_USER" ? u"REGISTRY\\User" : u"REGISTRY\\Machine", "win64");
    // Folded paths of the keys that have a section of their own. The keys asked for go in before
    // any is read, so that one also listed as a subkey of another does not get a second, empty
    // section.
    std::set<std::u16string> written;
    for (const std::u16string& key : keys)
        written.insert(registry_text::fold(key));
    std::vector<std::u16string> paths, subkeys;
    for (const std::u16string& key : keys)
        paths.push_back(fullPath(key));
    std::vector<LiveRegistry::Key> found;
    const std::vector<LiveRegistry::Status> statuses = m_live.read(paths, found);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::u16string& key = keys[i];
        if (statuses[i] == LiveRegistry::Status::NotFound) {
            // It gets no section here, so it must not block one should another key's subkey list
            // name it.
            written.erase(registry_text::fold(key));
            continue;
        }
        if (statuses[i] != LiveRegistry::Status::Ok) {
            // One unread key fails the whole fetch; left out of the file, it would look like a key
            // that does not exist.
            outcome = { Status::Failed, unanswered() };
            return std::nullopt;
        }
        // The root has no section of its own to hold values.
        if (!key.empty()) {
            text += "\n[" + format::keyPath(key) + "] 0\n";
            for (const RegistryValue& value : found[i].values)
                text += format::valueText(value);
        }
        for (const std::u16string& name : found[i].subkeys)
            subkeys.push_back(keyJoin(key, name));
    }
    // With "A" and "A\B" asked for, and "A" listing B and C, only "A\C" is added here. The insert
    // also drops names that were listed twice.
    for (const std::u16string& subkey : subkeys)
        if (written.insert(registry_text::fold(subkey)).second)
            text += "\n[" + format::keyPath(subkey) + "] 0\n";
    std::string why;
    std::optional<RegistryFile> file = RegistryFile::parse(std::move(text), &why);
    if (!file)
        outcome = { Status::Failed, unanswered() + " in a form that can be read (" + why + ")" };
    return file;
}

std::shared_ptr<const RegistryKeys> LiveRegistrySource::read(const std::vector<std::u16string>& keys, Outcome& outcome)
{
    outcome = {};
    std::optional<RegistryFile> file = fetch(keys, outcome);
    if (!file)
        return nullptr;
    return std::make_shared<RegistryFileKeys>(std::make_shared<const RegistryFile>(std::move(*file)));
}

RegistrySource::Outcome LiveRegistrySource::update(const std::vector<std::u16string>& keys,
                                                   const std::function<bool(RegistryEdit&)>& change,
                                                   const std::function<bool()>& beforeWrite)
{
    Outcome outcome;
    std::optional<RegistryFile> before = fetch(keys, outcome);
    if (!before)
        return outcome;
    // The edit works on a copy, because `before` must stay untouched as the base of the
    // comparison.
    RegistryFile after = *before;
    RegistryFileEdit edit(after);
    if (!change(edit))
        return { Status::Declined, {} };
    // Only the keys in `keys` are compared, so an edit to a key outside that list is not sent.
    // Keys to be created or deleted must be listed as well.
    std::vector<RegeditChange> changes = differences(*before, after, m_root, keys);
    if (changes.empty())
        return {};
    // Asked only when there is something to write, and before anything reaches the server; an
    // empty function counts as consent.
    if (beforeWrite && !beforeWrite())
        return { Status::Declined, {} };
    // Counted even where the import failed: part of it may have been made.
    advance();
    if (m_live.apply(changes) != LiveRegistry::Status::Ok)
        return { Status::Failed, "the running Wine server of " + m_file.parent_path().string() + " did not take the change" };
    return {};
}

std::vector<RegeditChange> LiveRegistrySource::differences(const RegistryFile& before, const RegistryFile& after,
                                                          std::u16string_view root, const std::vector<std::u16string>& keys)
{
    using Kind = RegeditChange::Kind;
    std::vector<RegeditChange> made, removedValues, removedKeys;
    for (const std::u16string& key : keys) {
        std::u16string path = key.empty() ? std::u16string(root) : std::u16string(root) + u"\\" + key;
        const bool was = before.hasKey(key), is = after.hasKey(key);
        if (is && !was)
            made.push_back({ Kind::CreateKey, path, {} });
        if (is)
            for (const RegistryValue& value : after.values(key)) {
                // A new key has no old values, so all of its values are sent; in a key that was
                // there, those with the same type and data are skipped.
                std::optional<RegistryValue> old = was ? before.value(key, value.name) : std::nullopt;
                if (!old || old->type != value.type || old->data != value.data)
                    made.push_back({ Kind::SetValue, path, value });
            }
        // The values of a removed key get no deletions of their own, as they go with the key.
        if (was && !is)
            removedKeys.push_back({ Kind::DeleteKey, path, {} });
        else if (was)
            for (const RegistryValue& value : before.values(key))
                if (!after.value(key, value.name))
                    removedValues.push_back({ Kind::DeleteValue, path, RegistryValue{ value.name, 0, {} } });
    }
    // Deeper keys first, so that a key is empty when it is deleted.
    std::stable_sort(removedKeys.begin(), removedKeys.end(),
                     [](const RegeditChange& a, const RegeditChange& b) { return a.key.size() > b.key.size(); });
    // The order matters: creations and settings first, then value deletions, then key deletions. A
    // subkey's path is longer than its parent's, so the sort by length puts "A\B" before "A".
    made.insert(made.end(), removedValues.begin(), removedValues.end());
    made.insert(made.end(), removedKeys.begin(), removedKeys.end());
    return made;
}

} // namespace machine
