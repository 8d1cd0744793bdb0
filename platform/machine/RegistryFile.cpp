// The parsed registry file as a model: its queries, its edits and the bytes it serializes to.

#include "machine/RegistryFile.h"

#include "machine/RegistryFormat.h"
#include "machine/RegistrySections.h"
#include "machine/RegistryText.h"

#include <algorithm>
#include <ctime>

namespace machine {

namespace text = registry_text;
namespace format = registry_format;
using registry_index::comparePaths;
using registry_index::validPath;

namespace {

constexpr std::uint64_t FileTimeOfUnixEpoch = 116444736000000000ull;

} // namespace

RegistryTime RegistryTime::now()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    RegistryTime time;
    time.unixSeconds = ts.tv_sec;
    time.fileTime = static_cast<std::uint64_t>(ts.tv_sec) * 10000000ull + static_cast<std::uint64_t>(ts.tv_nsec) / 100
        + FileTimeOfUnixEpoch;
    return time;
}

bool RegistryFile::hasKey(std::u16string_view path) const
{
    return find(path).exists;
}

std::optional<RegistryKeyInfo> RegistryFile::keyInfo(std::u16string_view path) const
{
    Found found = find(path);
    if (!found.exists)
        return std::nullopt;
    RegistryKeyInfo info;
    forEachChild(path, [&](std::u16string_view) { ++info.subkeyCount; });
    if (found.section >= 0) {
        const Section& s = *m_sections[static_cast<std::size_t>(found.section)];
        info.className = s.className;
        info.written = s.time;
        info.valueCount = body(s).values.size();
    }
    return info;
}

std::vector<std::u16string> RegistryFile::subkeys(std::u16string_view path) const
{
    return children(path);
}

std::optional<std::u16string> RegistryFile::subkey(std::u16string_view path, std::size_t position) const
{
    const auto& names = children(path);
    if (position >= names.size())
        return std::nullopt;
    return names[position];
}

std::span<const RegistryValue> RegistryFile::values(std::u16string_view path) const
{
    const Section* s = section(path);
    if (!s)
        return {};
    return body(*s).values;
}

namespace {

std::ptrdiff_t findValue(const RegistryFile::Body& body, std::u16string_view name)
{
    constexpr std::size_t IndexFrom = 16;
    if (body.values.size() < IndexFrom) {
        for (std::size_t i = 0; i < body.values.size(); ++i)
            if (text::equalFolded(body.values[i].name, name))
                return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
    if (body.byName.empty()) {
        body.byName.reserve(body.values.size());
        for (std::size_t i = 0; i < body.values.size(); ++i)
            body.byName.emplace(text::fold(body.values[i].name), i);
    }
    auto it = body.byName.find(text::fold(name));
    return it == body.byName.end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
}

} // namespace

const RegistryValue* RegistryFile::value(std::u16string_view path, std::u16string_view name) const
{
    const Section* s = section(path);
    if (!s)
        return nullptr;
    const Body& b = body(*s);
    auto i = findValue(b, name);
    return i < 0 ? nullptr : &b.values[static_cast<std::size_t>(i)];
}
std::vector<std::string> RegistryFile::valueTexts(std::u16string_view path) const
{
    std::vector<std::string> texts;
    const Section* s = section(path);
    if (!s)
        return texts;
    const Body& b = body(*s);
    texts.resize(b.values.size());
    for (const auto& line : b.lines)
        if (line.value >= 0)
            texts[static_cast<std::size_t>(line.value)] = line.text.empty() ? format::valueText(b.values[static_cast<std::size_t>(line.value)]) : line.text;
    return texts;
}

std::vector<std::string_view> RegistryFile::pieces() const
{
    std::vector<std::string_view> out;
    const std::string& source = *m_source;
    std::size_t runBegin = 0, runEnd = m_prologueEnd;
    auto flush = [&]() {
        if (runEnd > runBegin)
            out.emplace_back(source.data() + runBegin, runEnd - runBegin);
    };
    for (const auto& sp : m_sections) {
        const Section& s = *sp;
        if (!s.edited) {
            if (s.begin != runEnd) {
                flush();
                runBegin = s.begin;
            }
            runEnd = s.end;
            continue;
        }
        flush();
        runBegin = runEnd = 0;
        if (!s.renderedValid) {
            std::string& r = s.rendered;
            r = s.leading;
            r += '[';
            r += s.rawPath;
            r += "] ";
            r += std::to_string(s.time.unixSeconds);
            r += '\n';
            for (const auto& line : s.body->lines) {
                if (line.time)
                    r += format::timeLine(s.time.fileTime);
                else if (line.value >= 0 && line.text.empty())
                    r += format::valueText(s.body->values[static_cast<std::size_t>(line.value)]);
                else
                    r += line.text;
            }
            s.renderedValid = true;
        }
        out.emplace_back(s.rendered);
    }
    flush();
    return out;
}

std::size_t RegistryFile::serializedSize() const
{
    std::size_t size = 0;
    for (auto piece : pieces())
        size += piece.size();
    return size;
}

std::string RegistryFile::serialize() const
{
    auto parts = pieces();
    std::string out;
    std::size_t size = 0;
    for (auto piece : parts)
        size += piece.size();
    out.reserve(size);
    for (auto piece : parts)
        out += piece;
    return out;
}

RegistryFile::Section& RegistryFile::editableSection(std::size_t position)
{
    auto& slot = m_sections[position];
    if (slot.use_count() > 1)
        slot = std::make_shared<Section>(*slot);
    Section& s = *slot;
    if (!s.body)
        body(s);
    if (s.body.use_count() > 1)
        s.body = std::make_shared<Body>(*s.body);
    if (!s.edited) {
        s.rawPath = m_source->substr(s.pathBegin, s.pathEnd - s.pathBegin);
        s.edited = true;
    }
    s.renderedValid = false;
    return s;
}

namespace {

void stamp(RegistryFile::Section& s, RegistryTime time)
{
    s.time = time;
    auto& lines = s.body->lines;
    if (std::none_of(lines.begin(), lines.end(), [](const auto& line) { return line.time; })) {
        RegistryFile::Body::Line line;
        line.time = true;
        lines.insert(lines.begin(), std::move(line));
    }
}

} // namespace

std::size_t RegistryFile::insertSection(std::u16string_view path, std::u16string_view className, RegistryTime time)
{
    std::u16string folded = text::fold(path);
    std::size_t position = 0;
    while (position < m_sections.size() && comparePaths(m_sections[position]->folded, folded) < 0)
        ++position;

    auto s = std::make_shared<Section>();
    s->path = std::u16string(path);
    s->folded = std::move(folded);
    s->edited = true;
    s->rawPath = format::keyPath(path);
    s->className = std::u16string(className);
    s->body = std::make_shared<Body>();
    s->time = time;
    Body::Line timeLine;
    timeLine.time = true;
    s->body->lines.push_back(std::move(timeLine));
    if (!className.empty()) {
        Body::Line line;
        line.text = format::classLine(className);
        s->body->lines.push_back(std::move(line));
    }
    // Sections are separated by a blank line, which belongs to the one before it.
    if (position < m_sections.size()) {
        Body::Line blank;
        blank.text = "\n";
        s->body->lines.push_back(std::move(blank));
    } else {
        s->leading = "\n";
    }
    m_sections.insert(m_sections.begin() + static_cast<std::ptrdiff_t>(position), std::move(s));
    m_index.reset();
    return position;
}

bool RegistryFile::setValue(std::u16string_view path, RegistryValue value, RegistryTime time)
{
    Found found = find(path);
    if (!found.exists || path.empty())
        return false;
    std::size_t position = found.section >= 0 ? static_cast<std::size_t>(found.section) : insertSection(path, u"", time);
    Section& s = editableSection(position);
    Body& b = *s.body;
    auto existing = findValue(b, value.name);
    if (existing >= 0) {
        RegistryValue& old = b.values[static_cast<std::size_t>(existing)];
        old.type = value.type;
        old.data = std::move(value.data);
        for (auto& line : b.lines)
            if (line.value == existing)
                line.text.clear();
    } else {
        Body::Line line;
        line.value = static_cast<int>(b.values.size());
        if (!b.byName.empty())
            b.byName.emplace(text::fold(value.name), b.values.size());
        b.values.push_back(std::move(value));
        // After the last value, or after the lines that describe the key.
        std::size_t at = 0;
        for (std::size_t i = 0; i < b.lines.size(); ++i)
            if (b.lines[i].value >= 0 || b.lines[i].time || b.lines[i].text.starts_with('#'))
                at = i + 1;
        b.lines.insert(b.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    }
    stamp(s, time);
    return true;
}

bool RegistryFile::deleteValue(std::u16string_view path, std::u16string_view name, RegistryTime time)
{
    int found = find(path).section;
    if (found < 0)
        return false;
    if (findValue(body(*m_sections[static_cast<std::size_t>(found)]), name) < 0)
        return false;
    Section& s = editableSection(static_cast<std::size_t>(found));
    Body& b = *s.body;
    int gone = static_cast<int>(findValue(b, name));
    b.values.erase(b.values.begin() + gone);
    b.byName.clear();
    std::erase_if(b.lines, [gone](const auto& line) { return line.value == gone; });
    for (auto& line : b.lines)
        if (line.value > gone)
            --line.value;
    stamp(s, time);
    return true;
}

RegistryFile::CreateResult RegistryFile::createKey(std::u16string_view path, std::u16string_view className, RegistryTime time)
{
    if (!validPath(path))
        return CreateResult::Invalid;
    if (hasKey(path))
        return CreateResult::Existed;
    insertSection(path, className, time);
    return CreateResult::Created;
}

RegistryFile::DeleteResult RegistryFile::deleteKey(std::u16string_view path, RegistryTime time)
{
    Found found = find(path);
    if (!found.exists)
        return DeleteResult::Missing;
    if (path.empty() || found.section < 0 || !children(path).empty())
        return DeleteResult::HasSubkeys;
    std::u16string full = m_sections[static_cast<std::size_t>(found.section)]->path;
    m_sections.erase(m_sections.begin() + found.section);
    m_index.reset();
    // A parent known only through this key would vanish with it: it keeps a section of its own.
    auto slash = full.rfind(u'\\');
    if (slash != std::u16string::npos && !hasKey(std::u16string_view(full).substr(0, slash)))
        insertSection(std::u16string_view(full).substr(0, slash), u"", time);
    return DeleteResult::Deleted;
}

} // namespace machine
