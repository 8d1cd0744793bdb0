/*
 * Holds registry keys in memory in one flat list, each with its folded path beside the path as it
 * was given. There is no tree: parents, children and descendants are worked out from the
 * backslashes in the folded paths, and lookups scan the list. Keys are made by create(), after
 * which values can be set and deleted in them, and each such change moves the key's written time.
 * Pointers and references to keys last only until a key is created or removed, since the list may
 * then move its entries.
 */
#include "machine/registry/VolatileKeys.h"

#include "machine/registry/RegistryText.h"

#include <algorithm>

namespace machine {

namespace text = registry_text;

namespace {

// The folded path of the key's parent: empty for a key at the top.
std::u16string_view parentOf(std::u16string_view folded)
{
    // `software\wine\x` gives `software\wine`, while `software` has no backslash and gives the
    // empty path.
    std::size_t slash = folded.rfind(u'\\');
    return slash == std::u16string_view::npos ? std::u16string_view() : folded.substr(0, slash);
}

bool isBelow(std::u16string_view folded, std::u16string_view ancestor)
{
    // The unit after the ancestor must be a backslash, so `ab\c` is below `ab` but `abc` is not.
    // The size test comes first and keeps that index in range. An empty ancestor has every
    // non-empty path below it.
    return folded.size() > ancestor.size() && folded.compare(0, ancestor.size(), ancestor) == 0
        && (ancestor.empty() || folded[ancestor.size()] == u'\\');
}

} // namespace

VolatileKeys::Entry* VolatileKeys::entry(std::u16string_view path)
{
    // Shares the const search; casting const away is allowed because this object is not const.
    return const_cast<Entry*>(std::as_const(*this).entry(path));
}

const VolatileKeys::Entry* VolatileKeys::entry(std::u16string_view path) const
{
    if (m_keys.empty())
        return nullptr;
    const std::u16string folded = text::fold(path);
    auto it = std::find_if(m_keys.begin(), m_keys.end(), [&](const Entry& e) { return e.folded == folded; });
    return it == m_keys.end() ? nullptr : &*it;
}

const VolatileKeys::Key* VolatileKeys::find(std::u16string_view path) const
{
    const Entry* found = entry(path);
    return found ? &found->key : nullptr;
}

// True for a path at or below a key held here, even when no key was created at that path itself.
bool VolatileKeys::covers(std::u16string_view path) const
{
    if (m_keys.empty())
        return false;
    const std::u16string folded = text::fold(path);
    return std::any_of(m_keys.begin(), m_keys.end(),
                       [&](const Entry& e) { return e.folded == folded || isBelow(folded, e.folded); });
}

const VolatileKeys::Key& VolatileKeys::create(std::u16string_view path, std::u16string_view className, RegistryTime time)
{
    // An existing key is returned as it is, and the class name and time given are ignored.
    if (const Entry* existing = entry(path))
        return existing->key;
    m_keys.push_back({ text::fold(path), { std::u16string(path), std::u16string(className), time, {} } });
    return m_keys.back().key;
}

VolatileKeys::DeleteResult VolatileKeys::remove(std::u16string_view path)
{
    const Entry* found = entry(path);
    if (!found)
        return DeleteResult::Missing;
    // Looks at direct children only. It changes nothing in the list, so `found` still points to
    // the entry.
    if (hasSubkeys(path))
        return DeleteResult::HasSubkeys;
    // Turns the pointer into an index, and from that into the iterator erase() needs.
    m_keys.erase(m_keys.begin() + (found - m_keys.data()));
    return DeleteResult::Deleted;
}

std::vector<std::u16string> VolatileKeys::subkeys(std::u16string_view path) const
{
    std::vector<std::u16string> names;
    if (m_keys.empty())
        return names;
    const std::u16string folded = text::fold(path);
    for (const Entry& e : m_keys)
        if (parentOf(e.folded) == folded) {
            // The name is cut from the path as given, so it keeps its case: `Software\Wine` is
            // listed under `software` as `Wine`. An empty path lists the keys at the top.
            std::size_t slash = e.key.path.rfind(u'\\');
            names.push_back(slash == std::u16string::npos ? e.key.path : e.key.path.substr(slash + 1));
        }
    return names;
}

bool VolatileKeys::hasSubkeys(std::u16string_view path) const
{
    if (m_keys.empty())
        return false;
    const std::u16string folded = text::fold(path);
    return std::any_of(m_keys.begin(), m_keys.end(), [&](const Entry& e) { return parentOf(e.folded) == folded; });
}

// Returns false when the key is not held here, and does not create it.
bool VolatileKeys::setValue(std::u16string_view path, RegistryValue value, RegistryTime time)
{
    Entry* found = entry(path);
    if (!found)
        return false;
    Key& key = found->key;
    auto it = std::find_if(key.values.begin(), key.values.end(),
                           [&](const RegistryValue& v) { return text::equalFolded(v.name, value.name); });
    if (it == key.values.end()) {
        key.values.push_back(std::move(value));
    } else {
        // The stored name keeps its first spelling and its place in the order; only type and data
        // are replaced.
        it->type = value.type;
        it->data = std::move(value.data);
    }
    key.written = time;
    return true;
}

bool VolatileKeys::deleteValue(std::u16string_view path, std::u16string_view name, RegistryTime time)
{
    Entry* found = entry(path);
    if (!found)
        return false;
    Key& key = found->key;
    auto it = std::find_if(key.values.begin(), key.values.end(),
                           [&](const RegistryValue& v) { return text::equalFolded(v.name, name); });
    // A missing value leaves the written time alone, as nothing has changed.
    if (it == key.values.end())
        return false;
    key.values.erase(it);
    key.written = time;
    return true;
}

} // namespace machine
