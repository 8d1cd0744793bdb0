// The index of a registry file's sections by path: lookups and the listing of subkeys.

#include "machine/registry/RegistrySections.h"

#include "machine/registry/RegistryBytes.h"
#include "machine/registry/RegistryText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace machine {

namespace text = registry_text;

namespace registry_index {

// Orders paths as Wine writes its keys: depth first, siblings by their folded names. That is the
// order of the texts with the separator below every other character.
int comparePaths(std::u16string_view a, std::u16string_view b)
{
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
    return path.size() > key.size() && path[key.size()] == u'\\' && path.compare(0, key.size(), key) == 0;
}

} // namespace registry_index

using namespace registry_index;

namespace {

enum class Match { No, Equal, Below, Unsure };

template <class Word>
Word load(const char* p)
{
    Word word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Whether the first n bytes of a and b are equal. The prefixes compared here are a few dozen bytes
// at most, and a call of memcmp costs more than the comparison: words, the last one overlapping.
bool samePrefix(const char* a, const char* b, std::size_t n)
{
    if (n >= 8) {
        for (; n > 8; n -= 8, a += 8, b += 8)
            if (load<std::uint64_t>(a) != load<std::uint64_t>(b))
                return false;
        return load<std::uint64_t>(a + n - 8) == load<std::uint64_t>(b + n - 8);
    }
    if (n >= 4)
        return load<std::uint32_t>(a) == load<std::uint32_t>(b) && load<std::uint32_t>(a + n - 4) == load<std::uint32_t>(b + n - 4);
    for (; n; --n)
        if (*a++ != *b++)
            return false;
    return true;
}

Match compareFolded(std::u16string_view path, std::u16string_view folded)
{
    if (path == folded)
        return Match::Equal;
    return isBelow(path, folded) ? Match::Below : Match::No;
}

// Compares a section's escaped path (after its `[`) with a folded path, decoding only as far as
// the answer needs: a plain character or an escaped separator decodes to exactly one unit, so a
// difference there is final. Any other escape or non-ASCII text is left to a full reading.
Match matchEscaped(const char* const begin, const char* end, std::u16string_view folded, std::size_t& decided)
{
    const char* p = begin;
    std::size_t i = 0;
    auto no = [&]() {
        decided = static_cast<std::size_t>(p - begin);
        return Match::No;
    };
    while (p != end) {
        const auto c = static_cast<unsigned char>(*p);
        char16_t unit;
        if (c == ']') {
            if (i == folded.size())
                return Match::Equal;
            ++p;
            return no();
        }
        if (c == '\\') {
            if (p + 1 == end || p[1] != '\\')
                return Match::Unsure;
            unit = u'\\';
            p += 2;
        } else if (c >= 0x80 || c == '\n') {
            return Match::Unsure;
        } else {
            unit = c;
            ++p;
        }
        if (i == folded.size())
            return unit == u'\\' ? Match::Below : no();
        if (registry_text::fold(unit) != folded[i])
            return no();
        ++i;
    }
    return Match::Unsure;
}

} // namespace

const RegistryFile::Index* RegistryFile::index() const
{
    if (m_index)
        return m_index.get();
    auto index = std::make_shared<Index>();
    auto& order = index->order;
    order.resize(m_sections.size());
    index->good = true;
    bool sorted = true;
    const std::u16string* previous = nullptr;
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        order[i] = i;
        const Detail* d = header(m_sections[i]);
        if (!d) {
            index->good = false;
            index->error = m_sections[i].detail->error;
            break;
        }
        if (previous && comparePaths(*previous, d->folded) >= 0)
            sorted = false;
        previous = &d->folded;
    }
    if (index->good) {
        auto folded = [&](std::uint32_t s) -> const std::u16string& { return m_sections[s].detail->folded; };
        // Wine writes its keys in this order, so a sort is rarely needed; keys in strict order
        // are all different.
        if (!sorted)
            std::sort(order.begin(), order.end(),
                      [&](std::uint32_t a, std::uint32_t b) { return comparePaths(folded(a), folded(b)) < 0; });
        for (std::size_t i = 1; !sorted && i < order.size() && index->good; ++i)
            if (folded(order[i - 1]) == folded(order[i])) {
                index->good = false;
                index->error = "a key appears twice";
            }
    }
    m_index = std::move(index);
    m_source->release();
    return m_index.get();
}

bool RegistryFile::keysReadable(std::string* error) const
{
    const Index* idx = index();
    if (!idx->good && error)
        *error = idx->error;
    return idx->good;
}

RegistryFile::Found RegistryFile::find(std::u16string_view folded) const
{
    if (folded.empty())
        return Found{ Presence::Present, -1, 0 };
    for (const auto& [path, found] : m_found)
        if (path == folded)
            return found;
    Found found = m_index && m_index->good ? search(folded) : scan(folded);
    constexpr std::size_t Kept = 8;
    if (m_found.size() < Kept)
        m_found.emplace_back(folded, found);
    else
        m_found[m_foundNext++ % Kept] = { std::u16string(folded), found };
    return found;
}

// With every header read: a binary search of the index.
RegistryFile::Found RegistryFile::search(std::u16string_view folded) const
{
    const Index& idx = *m_index;
    Found found;
    auto lower = std::lower_bound(idx.order.begin(), idx.order.end(), folded, [&](std::uint32_t s, std::u16string_view key) {
        return comparePaths(m_sections[s].detail->folded, key) < 0;
    });
    found.lower = static_cast<std::size_t>(lower - idx.order.begin());
    if (lower == idx.order.end())
        return found;
    const Section& s = m_sections[*lower];
    switch (compareFolded(s.detail->folded, folded)) {
    case Match::Equal:
        found.section = static_cast<int>(*lower);
        found.presence = body(s) ? Presence::Present : Presence::Malformed;
        break;
    case Match::Below: found.presence = Presence::Present; break;
    default: break;
    }
    return found;
}

// Without the index: one pass over the sections that reads only the headers that could name the
// key. A header that cannot be read and could be the key's makes the key malformed, as does a key
// named twice.
RegistryFile::Found RegistryFile::scan(std::u16string_view folded) const
{
    const char* const source = m_source->data();
    Found found;
    bool below = false, badBelow = false, unsure = false, twice = false;
    // Sections in a row mostly share a long start; where a section begins with the bytes that
    // decided that an earlier one is not the key, it is not the key either.
    const char* refused = nullptr;
    std::size_t decided = 0;
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        const Section& s = m_sections[i];
        const char* escaped = source + s.begin + 1;
        Match match;
        if (s.detail && s.detail->header == Detail::State::Good) {
            match = compareFolded(s.detail->folded, folded);
        } else if (refused && s.end - s.begin > decided && samePrefix(escaped, refused, decided)) {
            match = Match::No;
        } else {
            match = matchEscaped(escaped, source + s.end, folded, decided);
            refused = match == Match::No ? escaped : nullptr;
        }
        if (match == Match::Unsure) {
            const Detail* d = header(s);
            match = d ? compareFolded(d->folded, folded) : Match::Unsure;
        }
        switch (match) {
        case Match::Equal:
            twice = twice || found.section >= 0;
            found.section = static_cast<int>(i);
            break;
        case Match::Below:
            // A longer path cannot be the key itself; one well-formed one shows that the key exists.
            if (!below) {
                below = header(s) != nullptr;
                badBelow = badBelow || !below;
            }
            break;
        case Match::Unsure: unsure = true; break;
        case Match::No: break;
        }
    }
    // A pass over every section leaves none of a mapped file's pages resident.
    m_source->release();
    if (unsure || twice) {
        found.presence = Presence::Malformed;
    } else if (found.section >= 0) {
        found.presence = header(m_sections[static_cast<std::size_t>(found.section)]) && body(m_sections[static_cast<std::size_t>(found.section)])
            ? Presence::Present
            : Presence::Malformed;
    } else if (below) {
        found.presence = Presence::Present;
    } else if (badBelow) {
        found.presence = Presence::Malformed;
    }
    return found;
}

const std::vector<std::u16string>& RegistryFile::children(std::u16string_view path) const
{
    static const std::vector<std::u16string> none;
    const Index* idx = index();
    if (!idx->good)
        return none;
    Index& cache = *m_index;
    std::u16string folded = text::fold(path);
    if (cache.hasChildren && cache.childrenPath == folded)
        return cache.childNames;
    cache.childNames.clear();
    forEachChild(path, [&](std::u16string_view name) { cache.childNames.emplace_back(name); });
    cache.childrenPath = std::move(folded);
    cache.hasChildren = true;
    return cache.childNames;
}

void RegistryFile::forEachChild(std::u16string_view path, const std::function<void(std::u16string_view)>& visit) const
{
    const Index* idx = index();
    if (!idx->good)
        return;
    std::u16string folded = text::fold(path);
    Found found = folded.empty() ? Found{ Presence::Present, -1, 0 } : search(folded);
    if (found.presence == Presence::Missing)
        return;
    std::size_t start = folded.empty() ? 0 : folded.size() + 1;
    std::u16string_view last;
    for (std::size_t i = found.lower; i < idx->order.size(); ++i) {
        const Detail& s = *m_sections[idx->order[i]].detail;
        if (s.folded == folded)
            continue;
        if (!isBelow(s.folded, folded))
            break;
        std::size_t stop = std::min(s.folded.find(u'\\', start), s.folded.size());
        std::u16string_view component = std::u16string_view(s.folded).substr(start, stop - start);
        if (component != last)
            visit(std::u16string_view(s.path).substr(start, stop - start));
        last = component;
    }
}

} // namespace machine
