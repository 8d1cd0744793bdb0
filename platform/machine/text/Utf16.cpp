#include "machine/text/Utf16.h"

#include "machine/text/Utf8.h"

namespace machine {

namespace {

constexpr char32_t Replacement = 0xFFFD;

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Returns false at the first ill-formed part when `exact`; else replaces it.
bool fromUtf8(std::string_view text, std::u16string& out, bool exact)
{
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        size_t length = 0;
        char32_t c = utf8::decode(text, at, length);
        at += length;
        if (c == utf8::Invalid) {
            if (exact)
                return false;
            c = Replacement;
        }
        appendUtf16(out, c);
    }
    return true;
}

bool toUtf8(std::u16string_view text, std::string& out, bool exact)
{
    out.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        char32_t c = text[at];
        if (isHigh(text[at]) && at + 1 < text.size() && isLow(text[at + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[at + 1] - 0xDC00);
            ++at;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (exact)
                return false;
            c = Replacement;
        }
        utf8::append(out, c);
    }
    return true;
}

} // namespace

void appendUtf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

std::u16string utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    fromUtf8(text, out, false);
    return out;
}

std::string utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    toUtf8(text, out, false);
    return out;
}

std::optional<std::u16string> exactUtf8ToUtf16(std::string_view text)
{
    std::u16string out;
    if (!fromUtf8(text, out, true))
        return std::nullopt;
    return out;
}

std::optional<std::string> exactUtf16ToUtf8(std::u16string_view text)
{
    std::string out;
    if (!toUtf8(text, out, true))
        return std::nullopt;
    return out;
}

} // namespace machine
