// The values of one key: names and data kept one after the other in two buffers, found by name
// through a hash table, deleted by marking so that a run of deletions costs each one step.

#include "machine/registry/RegistrySections.h"

#include "machine/registry/RegistryText.h"

namespace machine {

namespace text = registry_text;

namespace {

// Keys with fewer values are searched one by one.
constexpr std::size_t IndexFrom = 16;

} // namespace

// Names are hashed by their folded units, so two spellings that differ only in case get the same
// hash. find() compares hashes before names, so the hash given to it must be made here.
std::uint32_t RegistryFile::Body::hashOf(std::u16string_view name)
{
    std::uint32_t hash = 2166136261u;
    for (char16_t c : name)
        hash = (hash ^ text::fold(c)) * 16777619u;
    return hash;
}

// Takes over data the caller has already put at the end of `bytes`: everything from dataBegin on
// belongs to the new value. With 10 bytes there before and 4 appended, dataBegin is 10 and
// dataSize 4. Nothing here looks for a value of the same name, and the value's `line` is left for
// the caller to set, which remove() relies on.
std::size_t RegistryFile::Body::adopt(std::u16string_view name, std::uint32_t type, std::size_t dataBegin, std::uint32_t hash)
{
    Value value;
    value.nameBegin = static_cast<std::uint32_t>(units.size());
    value.nameSize = static_cast<std::uint32_t>(name.size());
    units.append(name);
    value.dataBegin = static_cast<std::uint32_t>(dataBegin);
    value.dataSize = static_cast<std::uint32_t>(bytes.size() - dataBegin);
    value.type = type;
    value.hash = hash;
    values.push_back(value);
    ++live;
    if (m_indexed)
        insertSlot(values.size() - 1);
    return values.size() - 1;
}

std::size_t RegistryFile::Body::add(std::u16string_view name, std::uint32_t type, std::span<const std::uint8_t> data)
{
    const std::size_t dataBegin = bytes.size();
    bytes.insert(bytes.end(), data.begin(), data.end());
    return adopt(name, type, dataBegin, hashOf(name));
}

void RegistryFile::Body::index() const
{
    // The size stays a power of two, so that a mask can stand for the modulo, and at least twice
    // the values plus two. 31 values fit in 64 slots; 32 need 66 and so get 128.
    std::size_t size = 64;
    while (size < 2 * values.size() + 2)
        size *= 2;
    m_slots.assign(size, 0);
    m_indexed = true;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!values[i].gone)
            insertSlot(i);
}

// The value must already be in `values`, since the size test counts it and the hash is read from
// there. When index() calls back here the table is large enough, so the two do not recurse
// further.
void RegistryFile::Body::insertSlot(std::size_t position) const
{
    if (2 * values.size() + 2 > m_slots.size()) {
        index(); // grows the table, and takes this value with the others
        return;
    }
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = values[position].hash & mask;
    // Linear probing ends because the table is never more than half full.
    while (m_slots[slot])
        slot = (slot + 1) & mask;
    // Slots hold the position plus one, as zero marks an empty slot.
    m_slots[slot] = static_cast<std::uint32_t>(position + 1);
}

// Returns the position of the live value, or -1. The hash matters only once there are enough
// values for the table, which is built at the first lookup that needs it; deleted values count
// towards that limit until compact().
std::ptrdiff_t RegistryFile::Body::find(std::u16string_view name, std::uint32_t hash) const
{
    if (values.size() < IndexFrom) {
        for (std::size_t i = 0; i < values.size(); ++i)
            if (!values[i].gone && text::equalFolded(nameOf(values[i]), name))
                return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
    if (!m_indexed)
        index();
    const std::size_t mask = m_slots.size() - 1;
    // Deleted values keep their slots, so a probe runs on past them to values that were placed
    // further along.
    for (std::size_t slot = hash & mask; m_slots[slot]; slot = (slot + 1) & mask) {
        const std::size_t i = m_slots[slot] - 1;
        const Value& value = values[i];
        if (!value.gone && value.hash == hash && text::equalFolded(nameOf(value), name))
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

// Other positions stay as they are, and the name and data remain in their buffers. Call it once
// for a value, as `live` drops each time.
void RegistryFile::Body::remove(std::size_t position)
{
    Value& value = values[position];
    value.gone = true;
    lines[value.line].gone = true;
    --live;
}

void RegistryFile::Body::compact()
{
    if (live == values.size())
        return;
    // Maps old positions to new ones: with the second of three values gone it holds 0, -1, 1, and
    // a line that pointed to value 2 then points to 1.
    std::vector<std::int32_t> moved(values.size(), -1);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i].gone)
            continue;
        moved[i] = static_cast<std::int32_t>(kept);
        values[kept++] = values[i];
    }
    values.resize(kept);
    std::size_t lineCount = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].gone)
            continue;
        Line line = lines[i];
        // A negative value marks a line that holds none. A kept line never maps to -1, because
        // remove() marks the value and its line together.
        if (line.value >= 0) {
            line.value = moved[static_cast<std::size_t>(line.value)];
            values[static_cast<std::size_t>(line.value)].line = static_cast<std::uint32_t>(lineCount);
        }
        lines[lineCount++] = line;
    }
    lines.resize(lineCount);
    // Slots and UTF-8 forms go by position, so both are dropped once positions shift. Names and
    // data stay where they were, and the offsets into them still hold.
    m_indexed = false;
    m_slots.clear();
    utf8.clear();
}

// Puts the values in the order of their lines: lines pointing to values 2, 0, 1 end up pointing to
// 0, 1, 2. Each value needs exactly one line, since one without a line is dropped while `live`
// stays unchanged.
void RegistryFile::Body::followLines()
{
    std::vector<Value> ordered;
    ordered.reserve(values.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Line& line = lines[i];
        if (line.value < 0)
            continue;
        ordered.push_back(values[static_cast<std::size_t>(line.value)]);
        ordered.back().line = static_cast<std::uint32_t>(i);
        line.value = static_cast<std::int32_t>(ordered.size() - 1);
    }
    values = std::move(ordered);
    m_indexed = false;
    m_slots.clear();
    utf8.clear();
}

void RegistryFile::Body::clear()
{
    lines.clear();
    texts.clear();
    values.clear();
    units.clear();
    bytes.clear();
    live = 0;
    m_slots.clear();
    m_indexed = false;
    utf8.clear();
}

// Counts the room reserved rather than the part in use; `texts` and the UTF-8 forms are left out.
std::size_t RegistryFile::Body::capacity() const
{
    return lines.capacity() * sizeof(Line) + values.capacity() * sizeof(Value) + units.capacity() * sizeof(char16_t)
        + bytes.capacity() + m_slots.capacity() * sizeof(std::uint32_t);
}

} // namespace machine
