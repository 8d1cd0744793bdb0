/*
 * Converts registry text between UTF-16 and UTF-8, folds case for comparisons, and writes and
 * reads the backslash escapes of the text format. The conversions copy the leading ASCII part
 * directly and leave only what follows to the general converter. Functions on data take raw
 * little-endian bytes, while the others take UTF-16 views. appendEscaped() and readEscaped() are
 * counterparts: the writer pads an escape wherever the next character would otherwise be read as
 * one of its digits.
 */
#include "machine/registry/RegistryText.h"

#include "machine/text/Utf16.h"
#include "machine/text/Utf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <clocale>
#include <cwctype>
#include <locale.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace machine::registry_text {

namespace {

// Decodes one UTF-8 character; returns false on an ill-formed sequence, consuming its maximal
// prefix (at least one byte) so that the caller can replace it and go on.
bool decodeUtf8(const unsigned char*& p, const unsigned char* end, char32_t& c)
{
    size_t length = 0;
    c = utf8::decode(p, static_cast<size_t>(end - p), length);
    p += length;
    return c != utf8::Invalid;
}

bool isHexDigit(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The characters that end a plain run: escapes, line ends, delimiters and non-ASCII bytes.
constexpr auto cSpecial = [] {
    std::array<bool, 256> table{};
    // readEscaped() looks for its delimiter only where a run stops, so each delimiter it is called
    // with must be marked here, or the run would swallow it.
    table['\\'] = table['\n'] = table['"'] = table[']'] = true;
    for (int c = 0x80; c < 0x100; ++c)
        table[c] = true;
    return table;
}();

locale_t utf8Locale()
{
    // Created once, on the first call, and kept for the life of the process. It is null where the
    // system has no such locale, which foldBeyondAscii() checks.
    static locale_t const locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

std::u16string toUtf16(std::string_view utf8)
{
    return utf8ToUtf16(utf8);
}

std::string toUtf8(std::u16string_view utf16)
{
    return utf16ToUtf8(utf16);
}

bool isValidUtf8(std::string_view text)
{
    return utf8::isValid(text);
}

namespace {

// Copies the leading ASCII units of UTF-16 text (`size` units, read through `unit`) to `out` as
// bytes, or only counts them when out is null; returns their count. Eight units at a time where
// the processor can.
template <class Unit>
std::size_t narrowAscii(const std::uint8_t* units, std::size_t size, char* out, Unit unit)
{
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    for (; i + 8 <= size; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 2 * i));
        // A unit is ASCII when its upper nine bits are zero, and the mask is 0xFFFF only when that
        // holds for all eight units. Otherwise the loop below goes through the same block unit by
        // unit to find where the ASCII part ends.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128())) != 0xFFFF)
            break;
        if (out)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, v));
    }
#endif
    for (; i < size; ++i) {
        const char16_t c = unit(i);
        if (c >= 0x80)
            break;
        if (out)
            out[i] = static_cast<char>(c);
    }
    return i;
}

// UTF-16LE data: its units are little-endian pairs of bytes.
std::size_t narrowAsciiData(std::span<const std::uint8_t> data, char* out)
{
    return narrowAscii(data.data(), data.size() / 2, out, [&](std::size_t i) {
        return static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    });
}

std::string utf8OfData(std::span<const std::uint8_t> data)
{
    // An odd last byte is no whole unit and is dropped by the division.
    std::u16string units(data.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return utf16ToUtf8(units);
}

} // namespace

void assignUtf8(std::string& out, std::u16string_view utf16)
{
    // ASCII text needs exactly one byte per unit, so this size is final for it. Any other text is
    // converted again from its start, which replaces what was copied.
    out.resize(utf16.size());
    // The vector path reads the units as little-endian pairs, as x86 holds them.
    const std::size_t ascii = narrowAscii(reinterpret_cast<const std::uint8_t*>(utf16.data()), utf16.size(), out.data(),
                                          [&](std::size_t i) { return utf16[i]; });
    if (ascii != utf16.size())
        out = utf16ToUtf8(utf16);
}

// Writes no terminating NUL and checks no size: `out` must have room for the whole result. For "a"
// followed by U+00E9, one byte is copied, the rest converts to two, and 3 is returned.
std::size_t writeUtf8(std::u16string_view utf16, char* out)
{
    const std::size_t ascii = narrowAscii(reinterpret_cast<const std::uint8_t*>(utf16.data()), utf16.size(), out,
                                          [&](std::size_t i) { return utf16[i]; });
    if (ascii == utf16.size())
        return ascii;
    const std::string rest = utf16ToUtf8(utf16.substr(ascii));
    std::memcpy(out + ascii, rest.data(), rest.size());
    return ascii + rest.size();
}

// Tells whether the text survives the conversion unchanged, where `utf8` must be the conversion of
// `utf16`. Each non-ASCII unit adds at least one byte (a surrogate pair turns two units into four
// bytes), so equal sizes prove that all of it is ASCII.
bool isExactUtf8(std::u16string_view utf16, std::string_view utf8)
{
    // ASCII keeps its length; only a NUL in it has no exact form.
    if (utf8.size() == utf16.size())
        return !std::memchr(utf8.data(), 0, utf8.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t c = utf16[i];
        if (c == 0)
            return false;
        // A high surrogate with its low one is a valid pair and is stepped over whole; a surrogate
        // left alone has no UTF-8 form.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            return false;
    }
    return true;
}

// Text data is mostly ASCII: that part is measured and copied without a conversion.
std::size_t utf8SizeOfData(std::span<const std::uint8_t> data)
{
    // Counted in bytes of data here, two per unit. Seven bytes holding "a", U+00E9, "b" and a
    // stray byte give ascii = 2, so the result is 1 plus the 3 bytes of the converted rest.
    const std::size_t ascii = 2 * narrowAsciiData(data, nullptr);
    return ascii / 2 + (ascii + 2 <= data.size() ? utf8OfData(data.subspan(ascii)).size() : 0);
}

// Splits the data just as utf8SizeOfData() does, so a buffer of the size that one returns is
// enough.
std::size_t writeUtf8OfData(std::span<const std::uint8_t> data, char* out)
{
    const std::size_t ascii = narrowAsciiData(data, out);
    // Less than one whole unit is left, at most an odd byte, which is ignored.
    if (2 * ascii + 2 > data.size())
        return ascii;
    const std::string rest = utf8OfData(data.subspan(2 * ascii));
    std::memcpy(out + ascii, rest.data(), rest.size());
    return ascii + rest.size();
}

char16_t foldBeyondAscii(char16_t c)
{
    // Half of a surrogate pair is no character of its own, so characters beyond U+FFFF are not
    // folded.
    if (c >= 0xD800 && c <= 0xDFFF)
        return c;
    locale_t locale = utf8Locale();
    if (!locale)
        return c;
    wint_t lower = towlower_l(c, locale);
    // The result must fit the one unit it replaces, since folding keeps the length of a text.
    return lower <= 0xFFFF ? static_cast<char16_t>(lower) : c;
}

std::u16string fold(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out)
        c = fold(c);
    return out;
}

bool equalFolded(std::u16string_view a, std::u16string_view b)
{
    // Folding goes unit by unit and never changes the length, so texts of different sizes cannot
    // be equal.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

void appendEscaped(std::string& out, std::u16string_view text, char delim1, char delim2, bool dropFinalNul)
{
    // Indexed by control code; 0 means that the code has no letter and is written in octal.
    static const char cEscapes[32] = { 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 't', 'n', 'v', 'f', 'r', 0, 0,
                                       0, 0, 0, 0, 0, 0, 0, 0,   0,   0,   0,   'e', 0, 0,   0,   0 };
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        bool hasNext = i + 1 < text.size();
        char16_t next = hasNext ? text[i + 1] : 0;
        if (c > 127) {
            // A hex digit after the escape would be read as part of it: write all four then.
            bool full = hasNext && next < 128 && isHexDigit(next);
            out += "\\x";
            bool started = false;
            for (int shift = 12; shift >= 0; shift -= 4) {
                int d = (c >> shift) & 0xF;
                if (d || started || full || shift == 0) {
                    out.push_back(digits[d]);
                    started = true;
                }
            }
        } else if (c < 32) {
            // Only a NUL in the last place is dropped; others are written as \0 or \000.
            if (c == 0 && !hasNext && dropFinalNul)
                continue;
            out.push_back('\\');
            if (cEscapes[c]) {
                // The reader takes up to three octal digits, so all three are written when an
                // octal digit follows: code 1 before "5" becomes \0015, and before "z" just \1z.
                out.push_back(cEscapes[c]);
            } else if (hasNext && next >= '0' && next <= '7') {
                out.push_back(static_cast<char>('0' + (c >> 6)));
                out.push_back(static_cast<char>('0' + ((c >> 3) & 7)));
                out.push_back(static_cast<char>('0' + (c & 7)));
            } else {
                if (c >= 8)
                    out.push_back(static_cast<char>('0' + (c >> 3)));
                out.push_back(static_cast<char>('0' + (c & 7)));
            }
        } else {
            // Escaping both delimiters and the backslash itself keeps the reader from ending the
            // text early or seeing an escape that is not there.
            if (c == '\\' || c == delim1 || c == delim2)
                out.push_back('\\');
            out.push_back(static_cast<char>(c));
        }
    }
}

// Reads up to an unescaped `delim` and leaves `p` just after it. Returns false at a line end, at
// the end of the input, on ill-formed UTF-8 or on a backslash with nothing after it on its line.
// Units are appended to `out`, which is not cleared first and keeps what was read before a
// failure; with a null `out` the text is only checked and skipped.
bool readEscaped(const char*& p, const char* end, char delim, std::u16string* out)
{
    while (p != end) {
        // Plain ASCII runs are the common case: take them whole.
        const char* run = p;
        while (p != end && !cSpecial[static_cast<unsigned char>(*p)])
            ++p;
        if (out && p != run) {
            std::size_t size = out->size();
            out->resize(size + static_cast<std::size_t>(p - run));
            for (char16_t* to = out->data() + size; run != p; ++run, ++to)
                *to = static_cast<unsigned char>(*run);
        }
        if (p == end)
            break;
        char c = *p;
        if (c == delim) {
            ++p;
            return true;
        }
        if (c == '\n')
            return false;
        if (static_cast<unsigned char>(c) >= 0x80) {
            auto q = reinterpret_cast<const unsigned char*>(p);
            char32_t code;
            // Decoding moves a copy of the pointer, so on failure `p` still stands at the
            // ill-formed sequence.
            if (!decodeUtf8(q, reinterpret_cast<const unsigned char*>(end), code))
                return false;
            p = reinterpret_cast<const char*>(q);
            if (out)
                appendUtf16(*out, code);
            continue;
        }
        ++p;
        // Only a backslash or the delimiter not asked for gets this far, and the latter is
        // ordinary text: a quote inside a name that ends at "]", for example.
        if (c != '\\') {
            if (out)
                out->push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
            continue;
        }
        if (p == end || *p == '\n')
            return false;
        char e = *p++;
        char16_t unit;
        switch (e) {
        case 'a': unit = 7; break;
        case 'b': unit = 8; break;
        case 't': unit = 9; break;
        case 'n': unit = 10; break;
        case 'v': unit = 11; break;
        case 'f': unit = 12; break;
        case 'r': unit = 13; break;
        case 'e': unit = 27; break;
        case 'x': {
            int count = 0;
            unsigned value = 0;
            while (count < 4 && p != end && hexValue(*p) >= 0) {
                value = value * 16 + static_cast<unsigned>(hexValue(*p++));
                ++count;
            }
            // Without any hex digit after it, \x stands for the letter x.
            unit = count ? static_cast<char16_t>(value) : u'x';
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                unsigned value = static_cast<unsigned>(e - '0');
                // At most three digits, so the largest value, \777, is 511 and fits a unit. In
                // \0015 the digits 001 give code 1, and the 5 is left as plain text.
                for (int count = 1; count < 3 && p != end && *p >= '0' && *p <= '7'; ++count)
                    value = value * 8 + static_cast<unsigned>(*p++ - '0');
                unit = static_cast<char16_t>(value);
            } else if (static_cast<unsigned char>(e) >= 0x80) {
                // An escaped non-ASCII character stands for itself.
                --p;
                continue;
            } else {
                unit = static_cast<char16_t>(e);
            }
        }
        if (out)
            out->push_back(unit);
    }
    // The input ended before the delimiter was found.
    return false;
}

} // namespace machine::registry_text
