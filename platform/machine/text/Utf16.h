#pragma once

// UTF-8 <-> UTF-16, the two encodings of the machine's texts (host names and registry files are
// UTF-8, Windows' wide strings and the registry's model UTF-16).

#include <optional>
#include <string>
#include <string_view>

namespace machine {

// Ill-formed input (an ill-formed UTF-8 sequence, a lone surrogate) becomes U+FFFD, one for each
// maximal ill-formed part, as MultiByteToWideChar and WideCharToMultiByte do for CP_UTF8.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

// nullopt where the input is ill-formed.
std::optional<std::u16string> exactUtf8ToUtf16(std::string_view text);
std::optional<std::string> exactUtf16ToUtf8(std::u16string_view text);

void appendUtf16(std::u16string& out, char32_t c);

} // namespace machine
