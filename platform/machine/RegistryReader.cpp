/*
 * Reads registry text in two stages. Parsing walks the whole file once, checks it line by line and
 * records for each section its path, times, class and byte offsets, but keeps no values. The
 * values of a section are decoded from those offsets when its body is first asked for, and that
 * step relies on the earlier check instead of handling errors again. Both stages use the same
 * value reader, so what passes the check is also what can be decoded. The source bytes are held by
 * shared pointer, because the offsets refer to them.
 */
#include "machine/RegistryReader.h"

#include "machine/RegistrySections.h"
#include "machine/RegistryText.h"
#include "machine/RegistryTypes.h"

#include <algorithm>
#include <array>

namespace machine {

namespace text = registry_text;

namespace registry_reader {

namespace {

// Indexed by byte value, with -1 for a byte that is not a hex digit; both letter cases map to 10
// through 15.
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
    // A plain char may be signed, so without the cast a byte above 0x7F would give a negative
    // index.
    return cHexValues[static_cast<unsigned char>(c)];
}

void appendUnits(std::vector<std::uint8_t>& data, std::u16string_view units)
{
    for (char16_t c : units) {
        // Low byte first, as UTF-16LE requires: `A` becomes 41 00.
        data.push_back(static_cast<std::uint8_t>(c & 0xFF));
        data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
}

} // namespace

bool startsWith(const char* p, const char* end, std::string_view prefix)
{
    // The length is compared first, so memcmp does not read past the end when less text is left
    // than the prefix has.
    return static_cast<std::size_t>(end - p) >= prefix.size() && std::memcmp(p, prefix.data(), prefix.size()) == 0;
}

// Reads hex digits (at least one, at most maxDigits).
bool readHex(const char*& p, const char* end, int maxDigits, std::uint64_t& value)
{
    value = 0;
    int count = 0;
    // Digits beyond maxDigits stay unread, and the caller's next check then meets them and fails.
    // The callers ask for at most 16 digits, which fill 64 bits without overflow.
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
    // Works on a copy, so the caller's position does not move.
    const char* q = p;
    return readLineEnd(q, end);
}

// One value line (with its continuation lines), from its first character through its line end.
bool readValue(const char*& p, const char* end, RegistryValue* out)
{
    // The caller must have seen `@` or a quote at `p`; the character is not checked again in the
    // other branch. For `@` the name is left as it is, which in a fresh value is the empty name of
    // the default value. Data is appended, which also calls for a fresh value.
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
        type = REG_SZ;
        form = String;
    } else if (startsWith(p, end, "str:\"")) {
        p += 5;
        type = REG_SZ;
        form = String;
    } else if (startsWith(p, end, "str(")) {
        p += 4;
        // Eight hex digits at most, so the number fits the 32-bit type: `str(2):"` gives type 2
        // with its data written as text.
        if (!readHex(p, end, 8, number) || !startsWith(p, end, "):\""))
            return false;
        p += 3;
        type = static_cast<std::uint32_t>(number);
        form = String;
    } else if (startsWith(p, end, "hex:")) {
        p += 4;
        type = REG_BINARY;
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
        type = REG_DWORD;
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
        // The file's text has no terminator, but the stored data does: `ab` becomes 61 00 62 00 00
        // 00.
        units.push_back(0);
        appendUnits(out->data, units);
        break;
    }
    case Dword: {
        if (!readHex(p, end, 8, number))
            return false;
        // Stored little-endian whatever the host's byte order: `dword:00000102` becomes 02 01 00
        // 00.
        if (out)
            for (int i = 0; i < 4; ++i)
                out->data.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
        break;
    }
    case Hex: {
        // A value may have no bytes at all. This is a look ahead only; the blanks are left for the
        // final line-end check.
        const char* q = p;
        while (q != end && (*q == ' ' || *q == '\t' || *q == '\r'))
            ++q;
        if (q != end && *q == '\n')
            break; // no data
        // One byte per round, and a comma promises another. After a comma, a backslash at the end
        // of the line carries the list on to the next: `01,\` followed by `  02` gives the bytes
        // 01 02. A comma with nothing after it fails at the next readHex.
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

} // namespace registry_reader

using namespace registry_reader;
using registry_index::buildIndex;
using registry_index::validPath;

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
    // With a newline as the last byte, each line has an end, and the last section's offsets stop
    // at a line boundary, as body() needs.
    if (source.back() != '\n') {
        fail(end, "the file ends within a line");
        report();
        return std::nullopt;
    }
    // The length of the header text matched above. A longer version number, such as 20, fails in
    // the line-end check that follows.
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
    // Sorting brings equal names together. The list is emptied for the next section, so this must
    // run once at the end of each section, including the last one after the loop.
    auto namesRepeat = [&]() {
        std::sort(names.begin(), names.end());
        const bool repeat = std::adjacent_find(names.begin(), names.end()) != names.end();
        names.clear();
        return repeat;
    };
    // A section reaches to the bracket of the next one, so comments and blank lines between two
    // sections belong to the earlier.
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
            // `p` is already past the closing bracket, hence the step back.
            section->pathEnd = static_cast<std::size_t>(p - 1 - begin);
            if (!validPath(section->path)) {
                fail(line, "empty key name");
                break;
            }
            while (p != end && (*p == ' ' || *p == '\t'))
                ++p;
            std::int64_t seconds = 0;
            // Stopping below this bound keeps seconds * 10 + 9 within INT64_MAX. Digits left over
            // make the line-end check fail, and a line without a number gives 0.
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
            // The raw pointer stays valid while the vector grows, because the vector holds shared
            // pointers and not the sections themselves.
            current = section.get();
        } else if (c == '"' || c == '@') {
            if (!current) {
                fail(line, "value outside a key");
                break;
            }
            std::u16string name;
            if (c == '"') {
                const char* q = p + 1;
                // The result can be ignored: readValue goes over the same name next and reports
                // any failure. For `@` the name stays empty, so `@` and `""` in one key count as a
                // repeat.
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
                // A later class line replaces an earlier one instead of adding to it.
                current->className.clear();
                if (!text::readEscaped(p, end, '"', &current->className) || !readLineEnd(p, end)) {
                    fail(line, "malformed class");
                    break;
                }
            } else {
                // Before the first section, time and class lines also end up here and are merely
                // skipped.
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
        // Until a section begins, each line read extends the prologue.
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
    // Duplicates can only be seen once the paths are in order, so the index is built now and kept
    // for the lookups.
    file.m_index = buildIndex(file.m_sections, &duplicate);
    if (duplicate) {
        if (error)
            *error = "a key appears twice";
        return std::nullopt;
    }
    return file;
}

const RegistryFile::Body& RegistryFile::body(const Section& section) const
{
    // Decoded once and then kept in the section, so later calls return the same body.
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
            // The line refers to its value by position, while other lines keep -1. Together the
            // lines hold the body's text in order, each with its line end and any continuation
            // lines.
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

} // namespace machine
