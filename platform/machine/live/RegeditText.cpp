/*
 * Converts between the UTF-16LE text of a registry export and lists of keys, values and changes.
 * Reading goes from bytes to code units, to logical lines, then to sections whose values
 * `valueLine()` decodes; a line it cannot decode fails the whole parse, so a caller does not get
 * part of an export. Writing builds the text in UTF-16 and turns it into bytes at the end.
 * `quoted()` undoes the escapes that `appendEscaped()` writes.
 */
#include "machine/live/RegeditText.h"

#include "machine/registry/RegistryTypes.h"

#include <cstdio>

namespace machine {

namespace {

constexpr std::u16string_view Header = u"Windows Registry Editor Version 5.00";

std::u16string decodeUtf16(std::string_view bytes)
{
    // An odd last byte is dropped: 5 bytes give 2 units.
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) | static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return text;
}

void appendUtf16(std::string& out, std::u16string_view text)
{
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
}

std::vector<std::uint8_t> utf16Bytes(std::u16string_view text)
{
    std::vector<std::uint8_t> out;
    for (char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

// Lines, with a trailing backslash joining a line to the next (whose leading blanks go).
std::vector<std::u16string> logicalLines(std::u16string_view text)
{
    std::vector<std::u16string> lines;
    std::u16string current;
    bool continued = false;
    // `<=` lets a text that ends in a newline give one more, empty line, which `parseRegedit()`
    // skips; an empty text gives one empty line.
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = std::min(text.find(u'\n', at), text.size());
        std::u16string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == u'\r')
            line.remove_suffix(1);
        if (continued)
            while (!line.empty() && (line.front() == u' ' || line.front() == u'\t'))
                line.remove_prefix(1);
        current += line;
        // Only hex data continues; a quoted text that ends in "\" ends with a quotation mark.
        continued = !current.empty() && current.back() == u'\\' && current.find(u"=hex") != std::u16string::npos;
        // The backslash goes so that the next bytes follow the comma: `"a"=hex:01,\` and then `
        // 02` become `"a"=hex:01,02`.
        if (continued)
            current.pop_back();
        else {
            lines.push_back(std::move(current));
            current.clear();
        }
        at = end + 1;
    }
    if (!current.empty())
        lines.push_back(std::move(current));
    return lines;
}

// A quoted, escaped text starting at `at` (on the opening quotation mark); moves past its end.
std::optional<std::u16string> quoted(std::u16string_view line, std::size_t& at)
{
    if (at >= line.size() || line[at] != u'"')
        return std::nullopt;
    std::u16string out;
    for (++at; at < line.size(); ++at) {
        char16_t c = line[at];
        if (c == u'"') {
            ++at;
            return out;
        }
        if (c == u'\\' && at + 1 < line.size()) {
            char16_t next = line[++at];
            // `\\` and `\"` need no case of their own: any other escape gives the character after
            // the backslash.
            out += next == u'n' ? u'\n' : next == u'r' ? u'\r' : next == u'0' ? u'\0' : next;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> hexBytes(std::u16string_view text)
{
    std::vector<std::uint8_t> out;
    auto digit = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    };
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == u',' || text[at] == u' ') {
            ++at;
            continue;
        }
        // Each byte needs both digits: `0a,ff` gives 10 and 255, while `a,ff` fails. An empty text
        // gives no bytes and is no failure, so a value without data can be read.
        if (at + 1 >= text.size() || digit(text[at]) < 0 || digit(text[at + 1]) < 0)
            return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(digit(text[at]) << 4 | digit(text[at + 1])));
        at += 2;
    }
    return out;
}

std::optional<RegistryValue> valueLine(std::u16string_view line)
{
    RegistryValue value;
    std::size_t at = 0;
    // `@` leaves the name empty, which `appendName()` turns back into `@`.
    if (line.starts_with(u"@"))
        at = 1;
    else if (std::optional<std::u16string> name = quoted(line, at))
        value.name = std::move(*name);
    else
        return std::nullopt;
    if (at >= line.size() || line[at] != u'=')
        return std::nullopt;
    std::u16string_view data = line.substr(at + 1);
    if (data.starts_with(u"\"")) {
        std::size_t position = 0;
        std::optional<std::u16string> text = quoted(data, position);
        if (!text)
            return std::nullopt;
        value.type = REG_SZ;
        value.data = utf16Bytes(*text);
        // The quoted text carries no terminator, so one is added: `ab` becomes 61 00 62 00 00 00.
        value.data.insert(value.data.end(), {0, 0});
        return value;
    }
    // 14 is the 6 characters of `dword:` and exactly 8 digits.
    if (data.starts_with(u"dword:") && data.size() == 14) {
        std::optional<std::vector<std::uint8_t>> bytes = hexBytes(data.substr(6));
        if (!bytes || bytes->size() != 4)
            return std::nullopt;
        value.type = REG_DWORD;
        // The digits stand highest byte first, the data is kept lowest first: `0000002a` becomes
        // 2a 00 00 00.
        value.data.assign(bytes->rbegin(), bytes->rend());
        return value;
    }
    std::size_t colon = data.find(u':');
    if (colon == std::u16string_view::npos)
        return std::nullopt;
    std::u16string_view kind = data.substr(0, colon);
    if (kind == u"hex") {
        value.type = REG_BINARY;
    } else if (kind.starts_with(u"hex(") && kind.ends_with(u")") && kind.size() > 5) {
        // Takes off `hex(` and `)`: of the 6 characters of `hex(7)`, 1 is left. The size test
        // above keeps out `hex()`.
        std::u16string_view digits = kind.substr(4, kind.size() - 5);
        std::uint32_t type = 0;
        for (char16_t c : digits) {
            int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
            // Above 0x0FFFFFFF the shift by 4 would push bits out of the 32, so at most 8 digits
            // may follow any leading zeros.
            if (d < 0 || type > 0x0FFFFFFF)
                return std::nullopt;
            type = type << 4 | static_cast<std::uint32_t>(d);
        }
        value.type = type;
    } else {
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> bytes = hexBytes(data.substr(colon + 1));
    if (!bytes)
        return std::nullopt;
    value.data = std::move(*bytes);
    return value;
}

void appendEscaped(std::u16string& out, std::u16string_view text)
{
    for (char16_t c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\', out += c;
        else if (c == u'\n')
            out += u"\\n";
        else if (c == u'\r')
            out += u"\\r";
        else if (c == u'\0')
            out += u"\\0";
        else
            out += c;
    }
}

void appendName(std::u16string& out, std::u16string_view name)
{
    if (name.empty()) {
        out += u'@';
        return;
    }
    out += u'"';
    appendEscaped(out, name);
    out += u'"';
}

std::u16string hexText(std::uint32_t type, const std::vector<std::uint8_t>& data)
{
    char kind[24];
    std::snprintf(kind, sizeof kind, "hex(%x):", type);
    std::u16string out(kind, kind + std::char_traits<char>::length(kind));
    for (std::size_t i = 0; i < data.size(); ++i) {
        char pair[4];
        // The last byte gets no comma, and empty data leaves just the prefix, such as `hex(3):`.
        std::snprintf(pair, sizeof pair, i + 1 < data.size() ? "%02x," : "%02x", data[i]);
        out.append(pair, pair + std::char_traits<char>::length(pair));
    }
    return out;
}

} // namespace

std::optional<std::vector<RegeditKey>> parseRegedit(std::string_view bytes)
{
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xFE)
        return std::nullopt;
    std::u16string text = decodeUtf16(bytes.substr(2));
    std::vector<std::u16string> lines = logicalLines(text);
    if (lines.empty() || lines[0] != Header)
        return std::nullopt;
    std::vector<RegeditKey> keys;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::u16string& line = lines[i];
        if (line.empty())
            continue;
        if (line.front() == u'[') {
            // The last bracket counts, so a key name may contain `]`. A position below 2 means
            // `[]`, a section with no key.
            std::size_t close = line.rfind(u']');
            if (close == std::u16string::npos || close < 2)
                return std::nullopt;
            keys.push_back({line.substr(1, close - 1), {}});
            continue;
        }
        std::optional<RegistryValue> value = valueLine(line);
        if (!value || keys.empty())
            return std::nullopt;
        keys.back().values.push_back(std::move(*value));
    }
    return keys;
}

std::optional<std::string> formatRegedit(const std::vector<RegeditChange>& changes)
{
    std::u16string text(Header);
    text += u"\r\n";
    const std::u16string* section = nullptr;
    for (const RegeditChange& change : changes) {
        // These characters would end or blur the section line, and key paths are written without
        // escapes. One such key gives up the whole import.
        if (change.key.empty() || change.key.find_first_of(u"\r\n[]") != std::u16string::npos)
            return std::nullopt;
        const bool keyLine = change.kind == RegeditChange::Kind::CreateKey || change.kind == RegeditChange::Kind::DeleteKey;
        // Consecutive value changes to one key share a section: creating K and then setting two
        // values in it writes `[K]` once. A key change writes its own line even when the key is
        // the same.
        if (keyLine || !section || *section != change.key) {
            text += change.kind == RegeditChange::Kind::DeleteKey ? u"\r\n[-" : u"\r\n[";
            text += change.key;
            text += u"]\r\n";
            // After a deletion no section is open, so a value for the same key gets a new `[K]`
            // line. The pointer leads into `changes`, which must stay unaltered during the loop.
            section = change.kind == RegeditChange::Kind::DeleteKey ? nullptr : &change.key;
        }
        if (keyLine)
            continue;
        appendName(text, change.value.name);
        text += u'=';
        text += change.kind == RegeditChange::Kind::DeleteValue ? u"-" : hexText(change.value.type, change.value.data);
        text += u"\r\n";
    }
    // The byte order mark that `parseRegedit()` also demands, low byte first like the units
    // `appendUtf16()` writes after it.
    std::string out = "\xFF\xFE";
    appendUtf16(out, text);
    return out;
}

} // namespace machine
