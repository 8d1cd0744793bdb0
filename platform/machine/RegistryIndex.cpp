// The index of a registry file's sections by path: lookups and the listing of subkeys.

#include "machine/RegistrySections.h"

#include "machine/RegistryText.h"

#include <algorithm>

namespace machine {

namespace text = registry_text;

namespace registry_index {

// Orders paths as Wine writes its keys: depth first, siblings by their folded names. That is the
// order of the texts with the separator below every other character.
int comparePaths(std::u16string_view a, std::u16string_view b)
{
    // The separator ranks below other characters so that a key's subkeys follow it in one unbroken
    // run. In plain text order `a b` would come between `a` and `a\b`, since a space is below the
    // backslash; here the order is `a`, `a\b`, `a b`.
    std::size_t common = std::min(a.size(), b.size());
    auto [pa, pb] = std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin());
    std::size_t i = static_cast<std::size_t>(pa - a.begin());
    if (i == common)
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    if (*pa == u'\\')
        return -1;
    if (*pb == u'\\')
        return 1;
    return *pa < *pb ? -1 : 1;
}

bool validPath(std::u16string_view path)
{
    // Starting as if after a separator rejects the empty path and a leading backslash with the
    // same flag that catches a doubled or a trailing one.
    bool afterSeparator = true;
    for (char16_t c : path) {
        bool separator = c == u'\\';
        if (separator && afterSeparator)
            return false;
        afterSeparator = separator;
    }
    return !afterSeparator;
}

bool isBelow(std::u16string_view path, std::u16string_view key)
{
    if (key.empty())
        return !path.empty();
    // The separator test keeps apart siblings that begin alike: `ab\c` lies below `ab`, while
    // `abc` does not. Both paths must be folded already, since the comparison is exact.
    return path.size() > key.size() && path[key.size()] == u'\\' && path.compare(0, key.size(), key) == 0;
}

std::shared_ptr<const RegistryFile::Index> buildIndex(const std::vector<std::shared_ptr<RegistryFile::Section>>& sections,
                                                      bool* duplicate)
{
    auto index = std::make_shared<RegistryFile::Index>();
    auto& order = index->order;
    order.resize(sections.size());
    bool sorted = true;
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        order[i] = i;
        if (i && comparePaths(sections[i - 1]->folded, sections[i]->folded) >= 0)
            sorted = false;
    }
    // Wine writes its keys in this order, so a sort is rarely needed.
    if (!sorted)
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return comparePaths(sections[a]->folded, sections[b]->folded) < 0;
        });
    // Equal paths are neighbours once sorted, so one pass over the order finds them. The flag is
    // only ever set here, so the caller must start it at false.
    if (duplicate)
        for (std::size_t i = 1; i < order.size(); ++i)
            if (sections[order[i - 1]]->folded == sections[order[i]]->folded)
                *duplicate = true;
    return index;
}

} // namespace registry_index

using namespace registry_index;

const RegistryFile::Index& RegistryFile::index() const
{
    if (!m_index)
        m_index = buildIndex(m_sections, nullptr);
    return *m_index;
}

RegistryFile::Found RegistryFile::find(std::u16string_view path) const
{
    const Index& idx = index();
    std::u16string folded = text::fold(path);
    if (idx.hasFound && idx.foundPath == folded)
        return idx.found;
    Found found;
    auto lower = std::lower_bound(idx.order.begin(), idx.order.end(), folded, [&](std::uint32_t s, const std::u16string& key) {
        return comparePaths(m_sections[s]->folded, key) < 0;
    });
    found.lower = static_cast<std::size_t>(lower - idx.order.begin());
    // The root exists even in a file without sections, and it has no section of its own.
    if (folded.empty()) {
        found.exists = true;
    } else if (lower != idx.order.end()) {
        const std::u16string& at = m_sections[*lower]->folded;
        if (at == folded) {
            found.exists = true;
            found.section = static_cast<int>(*lower);
        } else {
            // The lower bound is the first section at or after the path, so if the key has
            // subkeys, the first of them is here. With sections `a\b` and `c`, looking up `a`
            // stops at `a\b`: the key exists and its section stays -1.
            found.exists = isBelow(at, folded);
        }
    }
    idx.foundPath = std::move(folded);
    idx.found = found;
    idx.hasFound = true;
    return found;
}

const std::vector<std::u16string>& RegistryFile::children(std::u16string_view path) const
{
    // The returned reference points into the index and its content holds only until a call for
    // another path refills the list.
    const Index& idx = index();
    std::u16string folded = text::fold(path);
    if (idx.hasChildren && idx.childrenPath == folded)
        return idx.childNames;
    idx.childNames.clear();
    forEachChild(path, [&](std::u16string_view name) { idx.childNames.emplace_back(name); });
    idx.childrenPath = std::move(folded);
    idx.hasChildren = true;
    return idx.childNames;
}

void RegistryFile::forEachChild(std::u16string_view path, const std::function<void(std::u16string_view)>& visit) const
{
    const Index& idx = index();
    std::u16string folded = text::fold(path);
    Found found = find(path);
    if (found.exists) {
        std::size_t start = folded.empty() ? 0 : folded.size() + 1;
        std::u16string_view last;
        for (std::size_t i = found.lower; i < idx.order.size(); ++i) {
            const Section& s = *m_sections[idx.order[i]];
            if (s.folded == folded)
                continue;
            if (!isBelow(s.folded, folded))
                break;
            std::size_t stop = std::min(s.folded.find(u'\\', start), s.folded.size());
            std::u16string_view component = std::u16string_view(s.folded).substr(start, stop - start);
            // Descendants of one subkey stand together, so comparing with the last component names
            // each subkey once: below `a`, the sections `a\b`, `a\b\c` and `a\d` give `b` and `d`.
            // The offsets come from the folded path but cut the original one, so folding must keep
            // the length.
            if (component != last)
                visit(std::u16string_view(s.path).substr(start, stop - start));
            last = component;
        }
    }
}

const RegistryFile::Section* RegistryFile::section(std::u16string_view path) const
{
    Found found = find(path);
    return found.section < 0 ? nullptr : m_sections[static_cast<std::size_t>(found.section)].get();
}


} // namespace machine
