/*
 * Turns decoded values, paths and times into lines of registry text, each call building its own
 * string with no state kept between calls. A value gets the quoted or dword form only where both
 * its type and its bytes fit, and hex bytes otherwise. Names, paths and class names are escaped
 * for the delimiters that enclose them in the file.
 */
#include "machine/registry/RegistryFormat.h"

#include "machine/registry/RegistryText.h"
#include "machine/registry/RegistryTypes.h"

#include <algorithm>
#include <cstdio>

namespace machine::registry_format {

namespace text = registry_text;

std::string timeLine(std::uint64_t fileTime)
{
    char buffer[40];
    // The low half is padded to eight digits so that its leading zeros survive: 0x100000002 gives
    // 100000002, not 12.
    std::snprintf(buffer, sizeof buffer, "#time=%x%08x\n", static_cast<unsigned>(fileTime >> 32),
                  static_cast<unsigned>(fileTime & 0xFFFFFFFFu));
    return buffer;
}

std::string valueText(const RegistryValueView& value)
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
    bool isText = isTextType(value.type);
    // Text must be whole UTF-16 units ending in a NUL to be quoted. Empty, odd-sized or
    // unterminated data falls through to hex, so a REG_SZ without its NUL is written as hex(1):
    // and keeps its exact bytes.
    if (isText && data.size() >= 2 && data.size() % 2 == 0 && data[data.size() - 1] == 0 && data[data.size() - 2] == 0) {
        if (value.type != REG_SZ) {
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
    // The bytes are little-endian: 78 56 34 12 becomes dword:12345678. A REG_DWORD of another size
    // is written as hex(4): instead.
    if (value.type == REG_DWORD && data.size() == 4) {
        char number[24];
        std::snprintf(number, sizeof number, "dword:%08x\n",
                      static_cast<unsigned>(data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<unsigned>(data[3]) << 24)));
        return out + number;
    }
    if (value.type == REG_BINARY) {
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
            // The column counts the name and prefix too. After @=hex: (6 columns) the 24th comma
            // reaches 78 and breaks the line; a continuation starts at 2 and holds 25 bytes. The
            // last byte has no comma, so no break follows it.
            if (++column > 76) {
                out += "\\\n  ";
                column = 2;
            }
        }
    }
    out += '\n';
    return out;
}

std::string keyPath(std::u16string_view path)
{
    std::string out;
    // With <= an empty path or a last empty component still gets its pass, and stop + 1 then ends
    // the loop. Components are escaped one by one and joined by a doubled backslash.
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t stop = std::min(path.find(u'\\', start), path.size());
        if (start)
            out += "\\\\";
        text::appendEscaped(out, path.substr(start, stop - start), '[', ']', false);
        start = stop + 1;
    }
    return out;
}

std::string classLine(std::u16string_view className)
{
    std::string out = "#class=\"";
    text::appendEscaped(out, className, '"', '"', false);
    out += "\"\n";
    return out;
}

std::string prologue(std::u16string_view root, std::string_view arch)
{
    std::string out = "WINE REGISTRY Version 2\n;; All keys relative to ";
    out += keyPath(root);
    out += "\n\n#arch=";
    out += arch;
    out += "\n";
    return out;
}

} // namespace machine::registry_format
