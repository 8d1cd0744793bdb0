#pragma once

// The text side of the registry: UTF-8 <-> UTF-16, name folding, and the escapes of Wine's
// registry file.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace machine::registry_text {

// Ill-formed input turns into U+FFFD, as MultiByteToWideChar does for CP_UTF8.
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);
bool isValidUtf8(std::string_view text);
// As toUtf8, into `out` (whose buffer is reused).
void assignUtf8(std::string& out, std::u16string_view utf16);
// Text data as the registry holds it (UTF-16LE, an odd last byte ignored) as UTF-8: its size, and
// the text written to `out`, which has room for that size; returns the bytes written.
std::size_t utf8SizeOfData(std::span<const std::uint8_t> data);
std::size_t writeUtf8OfData(std::span<const std::uint8_t> data, char* out);
// As toUtf8, into room for three bytes a unit; returns the bytes written.
std::size_t writeUtf8(std::u16string_view utf16, char* out);
// Whether `utf8`, made from `utf16` by the conversions above, names it alone: a NUL or a lone
// surrogate has no exact form in UTF-8 (the name up to its NUL, or U+FFFD, would name another).
bool isExactUtf8(std::u16string_view utf16, std::string_view utf8);

// Names are equal when their folded forms are. Wine sorts keys by the lower-case form, so this
// folds to lower case (simple, one unit to one unit).
char16_t foldBeyondAscii(char16_t c);
inline char16_t fold(char16_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 32) : c;
    return foldBeyondAscii(c);
}
std::u16string fold(std::u16string_view text);
bool equalFolded(std::u16string_view a, std::u16string_view b);

// Appends `text` as Wine writes it between delimiters: `\\`, the delimiters escaped, C escapes
// and octal below 32, `\x` hex above 127 (four digits when a hex digit follows).
// dropFinalNul leaves out a terminating NUL, which the reader adds back to string data.
void appendEscaped(std::string& out, std::u16string_view text, char delim1, char delim2, bool dropFinalNul);

// Reads escaped text from `p` up to the unescaped `delim`, which it consumes. Fails on a line end,
// the end of input or ill-formed UTF-8. With out == nullptr it only checks.
bool readEscaped(const char*& p, const char* end, char delim, std::u16string* out);

} // namespace machine::registry_text
