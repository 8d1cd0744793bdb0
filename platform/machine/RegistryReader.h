#pragma once

// Reading Wine's registry text, line by line. Each reader takes its text from `p` and moves `p`
// past what it read; on failure `p` is left within the text.

#include "machine/RegistryFile.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace machine::registry_reader {

bool startsWith(const char* p, const char* end, std::string_view prefix);
// Hex digits, at least one, at most maxDigits.
bool readHex(const char*& p, const char* end, int maxDigits, std::uint64_t& value);
// The rest of a line may hold blanks (and the CR of a CRLF file) only.
bool readLineEnd(const char*& p, const char* end);
void skipLine(const char*& p, const char* end);
bool isBlankLine(const char* p, const char* end);
// One value line (with its continuation lines), from its first character through its line end.
// With out == nullptr it only checks.
bool readValue(const char*& p, const char* end, RegistryValue* out);

} // namespace machine::registry_reader
