// The texts go into chunks that are never moved or grown, so that a form handed out stays where it
// is while later ones are added.

#include "machine/registry/RegistryUtf8Forms.h"

#include "machine/registry/RegistryText.h"

#include <algorithm>

namespace machine {

namespace text = registry_text;

namespace {

constexpr std::size_t ChunkSize = 64 * 1024;

} // namespace

char* RegistryUtf8Forms::room(std::size_t size)
{
    if (size > m_left) {
        const std::size_t made = std::max(size, ChunkSize);
        m_chunks.push_back(std::make_unique_for_overwrite<char[]>(made));
        m_free = m_chunks.back().get();
        m_left = made;
    }
    return m_free;
}

void RegistryUtf8Forms::append(std::u16string_view name, bool textType, std::span<const std::uint8_t> data)
{
    // UTF-16 takes at most three bytes of UTF-8 a unit.
    const std::size_t textUnits = textType ? data.size() / 2 : 0;
    char* at = room(3 * (name.size() + textUnits));
    Entry entry;
    entry.at = at;
    entry.nameSize = static_cast<std::uint32_t>(text::writeUtf8(name, at));
    entry.exactName = text::isExactUtf8(name, std::string_view(at, entry.nameSize));
    const std::size_t textSize = textType ? text::writeUtf8OfData(data, at + entry.nameSize) : 0;
    entry.textSize = static_cast<std::uint32_t>(textSize);
    m_forms.push_back(entry);
    m_free += entry.nameSize + textSize;
    m_left -= entry.nameSize + textSize;
}

void RegistryUtf8Forms::clear()
{
    m_forms.clear();
    m_chunks.clear();
    m_free = nullptr;
    m_left = 0;
}

} // namespace machine
