#include "machine/RegistryFile.h"

#include "machine/RegistryText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <functional>
#include <unordered_map>

namespace machine {

namespace text = registry_text;

struct RegistryFile::Body {
    struct Line {
        std::string text; // the file's own text; empty for a value that must be written anew
        int value = -1;
        bool time = false;
    };
    std::vector<Line> lines;
    std::vector<RegistryValue> values;
    // Folded name -> position, for keys with many values; built on first lookup.
    mutable std::unordered_map<std::u16string, std::size_t> byName;
};

struct RegistryFile::Section {
    std::u16string path;
    std::u16string folded;
    // Offsets in the parsed bytes: the section runs from `begin` to `end`, its body from `bodyBegin`.
    std::size_t begin = 0, bodyBegin = 0, end = 0, pathBegin = 0, pathEnd = 0;
    bool edited = false;
    std::string rawPath; // the escaped path between the brackets, once edited
    std::string leading; // written before an edited section
    RegistryTime time;
    std::u16string className;
    mutable std::shared_ptr<Body> body;
    mutable std::string rendered;
    mutable bool renderedValid = false;
};

// The sections in the order of their paths, where a key's subkeys follow it as one run.
struct RegistryFile::Index {
    std::vector<std::uint32_t> order;
    // The last lookup and the last listing of subkeys, for the runs of calls on one key.
    mutable std::u16string foundPath;
    mutable Found found;
    mutable bool hasFound = false;
    mutable std::u16string childrenPath;
    mutable std::vector<std::u16string> childNames;
    mutable bool hasChildren = false;
};

namespace {

constexpr std::uint64_t FileTimeOfUnixEpoch = 116444736000000000ull;

constexpr auto cHexValues = [] {
    std::array<signed char, 256> table{};
    table.fill(-1);
    for (int c = 0; c < 10; ++c)
        table['0' + c] = static_cast<signed char>(c);
    for (int c = 0; c < 6; ++c)
        table['a' + c] = table['A' + c] = static_cast<signed char>(10 + c);
    return table;
}();

int hexValue(char c)
{
    return cHexValues[static_cast<unsigned char>(c)];
}

bool startsWith(const char* p, const char* end, std::string_view prefix)
{
    return static_cast<std::size_t>(end - p) >= prefix.size() && std::memcmp(p, prefix.data(), prefix.size()) == 0;
}

// Reads hex digits (at least one, at most maxDigits).
bool readHex(const char*& p, const char* end, int maxDigits, std::uint64_t& value)
{
    value = 0;
    int count = 0;
    while (p != end && count < maxDigits && hexValue(*p) >= 0) {
        value = value * 16 + static_cast<std::uint64_t>(hexValue(*p++));
        ++count;
    }
    return count > 0;
}

// The rest of a line may hold blanks (and the CR of a CRLF file) only.
bool readLineEnd(const char*& p, const char* end)
{
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\r'))
        ++p;
    if (p == end || *p != '\n')
        return false;
    ++p;
    return true;
}

void skipLine(const char*& p, const char* end)
{
    auto newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    p = newline ? newline + 1 : end;
}

bool isBlankLine(const char* p, const char* end)
{
    const char* q = p;
    return readLineEnd(q, end);
}

void appendUnits(std::vector<std::uint8_t>& data, std::u16string_view units)
{
    for (char16_t c : units) {
        data.push_back(static_cast<std::uint8_t>(c & 0xFF));
        data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
}

// One value line (with its continuation lines), from its first character through its line end.
bool readValue(const char*& p, const char* end, RegistryValue* out)
{
    if (*p == '@') {
        ++p;
    } else {
        ++p;
        if (!text::readEscaped(p, end, '"', out ? &out->name : nullptr))
            return false;
    }
    if (p == end || *p != '=')
        return false;
    ++p;

    std::uint32_t type;
    enum { String, Hex, Dword } form;
    std::uint64_t number;
    if (startsWith(p, end, "\"")) {
        p += 1;
        type = 1;
        form = String;
    } else if (startsWith(p, end, "str:\"")) {
        p += 5;
        type = 1;
        form = String;
    } else if (startsWith(p, end, "str(")) {
        p += 4;
        if (!readHex(p, end, 8, number) || !startsWith(p, end, "):\""))
            return false;
        p += 3;
        type = static_cast<std::uint32_t>(number);
        form = String;
    } else if (startsWith(p, end, "hex:")) {
        p += 4;
        type = 3;
        form = Hex;
    } else if (startsWith(p, end, "hex(")) {
        p += 4;
        if (!readHex(p, end, 8, number) || !startsWith(p, end, "):"))
            return false;
        p += 2;
        type = static_cast<std::uint32_t>(number);
        form = Hex;
    } else if (startsWith(p, end, "dword:")) {
        p += 6;
        type = 4;
        form = Dword;
    } else {
        return false;
    }
    if (out)
        out->type = type;

    switch (form) {
    case String: {
        if (!out)
            return text::readEscaped(p, end, '"', nullptr) && readLineEnd(p, end);
        std::u16string units;
        if (!text::readEscaped(p, end, '"', &units))
            return false;
        units.push_back(0);
        appendUnits(out->data, units);
        break;
    }
    case Dword: {
        if (!readHex(p, end, 8, number))
            return false;
        if (out)
            for (int i = 0; i < 4; ++i)
                out->data.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
        break;
    }
    case Hex: {
        const char* q = p;
        while (q != end && (*q == ' ' || *q == '\t' || *q == '\r'))
            ++q;
        if (q != end && *q == '\n')
            break; // no data
        for (;;) {
            if (!readHex(p, end, 2, number))
                return false;
            if (out)
                out->data.push_back(static_cast<std::uint8_t>(number));
            if (p == end || *p != ',')
                break;
            ++p;
            while (p != end && (*p == ' ' || *p == '\t'))
                ++p;
            if (p != end && *p == '\\') {
                ++p;
                if (p != end && *p == '\r')
                    ++p;
                if (p == end || *p != '\n')
                    return false;
                ++p;
                while (p != end && (*p == ' ' || *p == '\t'))
                    ++p;
            }
        }
        break;
    }
    }
    return readLineEnd(p, end);
}

std::string fileTimeLine(std::uint64_t fileTime)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "#time=%x%08x\n", static_cast<unsigned>(fileTime >> 32),
                  static_cast<unsigned>(fileTime & 0xFFFFFFFFu));
    return buffer;
}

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

// A path of names that are not empty.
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

// Whether `path` lies below `key` (every path lies below the root, "").
bool isBelow(std::u16string_view path, std::u16string_view key)
{
    if (key.empty())
        return !path.empty();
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
    if (duplicate)
        for (std::size_t i = 1; i < order.size(); ++i)
            if (sections[order[i - 1]]->folded == sections[order[i]]->folded)
                *duplicate = true;
    return index;
}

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

std::optional<RegistryFile> RegistryFile::parse(std::string bytes, std::string* error)
{
    RegistryFile file;
    file.m_source = std::make_shared<const std::string>(std::move(bytes));
    const std::string& source = *file.m_source;
    const char* const begin = source.data();
    const char* const end = begin + source.size();
    const char* p = begin;
    const char* failure = nullptr;
    const char* reason = nullptr;
    auto fail = [&](const char* at, const char* why) {
        failure = at;
        reason = why;
        return std::optional<RegistryFile>();
    };
    auto report = [&]() {
        if (error) {
            auto line = 1 + std::count(begin, failure, '\n');
            *error = "line " + std::to_string(line) + ": " + reason;
        }
    };

    if (!startsWith(p, end, "WINE REGISTRY Version 2")) {
        fail(p, "not a Wine registry file");
        report();
        return std::nullopt;
    }
    if (source.back() != '\n') {
        fail(end, "the file ends within a line");
        report();
        return std::nullopt;
    }
    p += 23;
    if (!readLineEnd(p, end)) {
        fail(p, "unexpected text after the header");
        report();
        return std::nullopt;
    }
    // The header belongs to the prologue even when a section or the end of the file follows it.
    file.m_prologueEnd = static_cast<std::size_t>(p - begin);

    Section* current = nullptr;
    // Folded value names of the current section: a name twice would be listed twice, and deleting it
    // would leave the other standing.
    std::vector<std::u16string> names;
    const char* namesLine = nullptr;
    auto namesRepeat = [&]() {
        std::sort(names.begin(), names.end());
        const bool repeat = std::adjacent_find(names.begin(), names.end()) != names.end();
        names.clear();
        return repeat;
    };
    auto close = [&](const char* at) {
        if (current)
            current->end = static_cast<std::size_t>(at - begin);
    };
    while (p != end) {
        const char* line = p;
        char c = *p;
        if (c == '[') {
            if (namesRepeat()) {
                fail(namesLine, "a value name appears twice in one key");
                break;
            }
            close(line);
            auto section = std::make_shared<Section>();
            section->begin = static_cast<std::size_t>(line - begin);
            ++p;
            section->pathBegin = static_cast<std::size_t>(p - begin);
            if (!text::readEscaped(p, end, ']', &section->path)) {
                fail(line, "unterminated key name");
                break;
            }
            section->pathEnd = static_cast<std::size_t>(p - 1 - begin);
            if (!validPath(section->path)) {
                fail(line, "empty key name");
                break;
            }
            while (p != end && (*p == ' ' || *p == '\t'))
                ++p;
            std::int64_t seconds = 0;
            while (p != end && *p >= '0' && *p <= '9' && seconds < (INT64_MAX - 9) / 10)
                seconds = seconds * 10 + (*p++ - '0');
            if (!readLineEnd(p, end)) {
                fail(line, "unexpected text after the key name");
                break;
            }
            section->time.unixSeconds = seconds;
            section->bodyBegin = static_cast<std::size_t>(p - begin);
            section->folded = text::fold(section->path);
            file.m_sections.push_back(section);
            current = section.get();
        } else if (c == '"' || c == '@') {
            if (!current) {
                fail(line, "value outside a key");
                break;
            }
            std::u16string name;
            if (c == '"') {
                const char* q = p + 1;
                text::readEscaped(q, end, '"', &name);
            }
            if (!readValue(p, end, nullptr)) {
                fail(line, "malformed value");
                break;
            }
            if (names.empty())
                namesLine = line;
            names.push_back(text::fold(name));
        } else if (c == '#') {
            if (current && startsWith(p, end, "#time=")) {
                p += 6;
                std::uint64_t time;
                if (!readHex(p, end, 16, time) || !readLineEnd(p, end)) {
                    fail(line, "malformed time");
                    break;
                }
                current->time.fileTime = time;
            } else if (current && startsWith(p, end, "#class=\"")) {
                p += 8;
                current->className.clear();
                if (!text::readEscaped(p, end, '"', &current->className) || !readLineEnd(p, end)) {
                    fail(line, "malformed class");
                    break;
                }
            } else {
                skipLine(p, end);
                if (!text::isValidUtf8(std::string_view(line, static_cast<std::size_t>(p - line)))) {
                    fail(line, "ill-formed UTF-8");
                    break;
                }
            }
        } else if (c == ';') {
            skipLine(p, end);
        } else if (isBlankLine(p, end)) {
            skipLine(p, end);
        } else {
            fail(line, "unrecognised line");
            break;
        }
        if (!current)
            file.m_prologueEnd = static_cast<std::size_t>(p - begin);
    }
    if (!failure && namesRepeat())
        fail(namesLine, "a value name appears twice in one key");
    if (failure) {
        report();
        return std::nullopt;
    }
    close(end);

    bool duplicate = false;
    file.m_index = buildIndex(file.m_sections, &duplicate);
    if (duplicate) {
        if (error)
            *error = "a key appears twice";
        return std::nullopt;
    }
    return file;
}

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
    if (folded.empty()) {
        found.exists = true;
    } else if (lower != idx.order.end()) {
        const std::u16string& at = m_sections[*lower]->folded;
        if (at == folded) {
            found.exists = true;
            found.section = static_cast<int>(*lower);
        } else {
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

const RegistryFile::Body& RegistryFile::body(const Section& section) const
{
    if (section.body)
        return *section.body;
    auto body = std::make_shared<Body>();
    const char* const begin = m_source->data();
    const char* p = begin + section.bodyBegin;
    const char* const end = begin + section.end;
    while (p != end) {
        const char* line = p;
        Body::Line entry;
        if (*p == '"' || *p == '@') {
            RegistryValue value;
            readValue(p, end, &value); // checked when the file was parsed
            entry.value = static_cast<int>(body->values.size());
            body->values.push_back(std::move(value));
        } else {
            entry.time = startsWith(p, end, "#time=");
            skipLine(p, end);
        }
        entry.text.assign(line, p);
        body->lines.push_back(std::move(entry));
    }
    section.body = body;
    return *section.body;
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

std::string RegistryFile::format(const RegistryValue& value)
{
    std::string out;
    if (value.name.empty()) {
        out = "@=";
    } else {
        out = "\"";
        text::appendEscaped(out, value.name, '"', '"', false);
        out += "\"=";
    }
    const auto& data = value.data;
    bool isText = value.type == 1 || value.type == 2 || value.type == 7;
    if (isText && data.size() >= 2 && data.size() % 2 == 0 && data[data.size() - 1] == 0 && data[data.size() - 2] == 0) {
        if (value.type != 1) {
            char prefix[24];
            std::snprintf(prefix, sizeof prefix, "str(%x):", value.type);
            out += prefix;
        }
        std::u16string units(data.size() / 2, u'\0');
        for (std::size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        out += '"';
        text::appendEscaped(out, units, '"', '"', true);
        out += "\"\n";
        return out;
    }
    if (value.type == 4 && data.size() == 4) {
        char number[24];
        std::snprintf(number, sizeof number, "dword:%08x\n",
                      static_cast<unsigned>(data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<unsigned>(data[3]) << 24)));
        return out + number;
    }
    if (value.type == 3) {
        out += "hex:";
    } else {
        char prefix[24];
        std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
        out += prefix;
    }
    // Wine breaks the bytes after the comma that takes a line past 76 columns.
    std::size_t column = out.size();
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < data.size(); ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0xF];
        column += 2;
        if (i + 1 < data.size()) {
            out += ',';
            if (++column > 76) {
                out += "\\\n  ";
                column = 2;
            }
        }
    }
    out += '\n';
    return out;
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
            texts[static_cast<std::size_t>(line.value)] = line.text.empty() ? format(b.values[static_cast<std::size_t>(line.value)]) : line.text;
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
                    r += fileTimeLine(s.time.fileTime);
                else if (line.value >= 0 && line.text.empty())
                    r += format(s.body->values[static_cast<std::size_t>(line.value)]);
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
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t stop = std::min(path.find(u'\\', start), path.size());
        if (start)
            s->rawPath += "\\\\";
        text::appendEscaped(s->rawPath, path.substr(start, stop - start), '[', ']', false);
        start = stop + 1;
    }
    s->className = std::u16string(className);
    s->body = std::make_shared<Body>();
    s->time = time;
    Body::Line timeLine;
    timeLine.time = true;
    s->body->lines.push_back(std::move(timeLine));
    if (!className.empty()) {
        Body::Line line;
        line.text = "#class=\"";
        text::appendEscaped(line.text, className, '"', '"', false);
        line.text += "\"\n";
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
