#pragma once

// UTF-8 decoding with the "maximal subpart" rule: an ill-formed sequence is consumed as the longest
// prefix that could have begun a well-formed one (at least one byte), so every such prefix turns
// into exactly one replacement and no well-formed character after it is swallowed.

#include <cstddef>
#include <string>
#include <string_view>

namespace machine::utf8 {

inline constexpr char32_t Invalid = 0xFFFFFFFF;

// Decodes the character at text[0]; size > 0. `length` receives the bytes consumed.
inline char32_t decode(const unsigned char* text, size_t size, size_t& length)
{
    unsigned char lead = text[0];
    length = 1;
    if (lead < 0x80)
        return lead;
    size_t need;
    char32_t value;
    unsigned char low = 0x80, high = 0xBF; // the range allowed for the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return Invalid;
    }
    for (size_t i = 1; i <= need; ++i) {
        if (i >= size)
            return Invalid;
        unsigned char next = text[i];
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return Invalid;
        value = (value << 6) | (next & 0x3F);
        length = i + 1;
    }
    return value;
}

inline char32_t decode(std::string_view text, size_t at, size_t& length)
{
    return decode(reinterpret_cast<const unsigned char*>(text.data()) + at, text.size() - at, length);
}

inline bool isValid(std::string_view text)
{
    size_t length = 0;
    for (size_t at = 0; at < text.size(); at += length)
        if (decode(text, at, length) == Invalid)
            return false;
    return true;
}

// `c` is a scalar value: below 0x110000 and no surrogate.
inline void append(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace machine::utf8
