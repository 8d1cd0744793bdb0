#pragma once

// Reading Wine's registry text, line by line. Each reader takes its text from `p` and moves `p`
// past what it read; on failure `p` is left within the text.

#include "machine/registry/RegistryFile.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace machine::registry_reader {

bool startsWith(const char* p, const char* end, std::string_view prefix);
// Hex digits, at least one, at most maxDigits.
bool readHex(const char*& p, const char* end, int maxDigits, std::uint64_t& value);
// The rest of a line may hold blanks (and the CR of a CRLF file) only.
bool readLineEnd(const char*& p, const char* end);
void skipLine(const char*& p, const char* end);
bool isBlankLine(const char* p, const char* end);
// Where the sections of a file begin: at every `[` that begins a line (no other line can begin
// with one: texts hold no line ends and continuation lines begin with blanks). Scans a file in
// pieces, as it is read, each piece while it is still in the cache.
struct SectionStarts {
    std::vector<std::size_t> starts;
    void scan(std::string_view bytes, std::size_t from, std::size_t to);
};

// What readValue reads: the name, the type, and the data appended to `data`.
struct ValueOut {
    std::u16string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t>* data = nullptr;
    std::u16string scratch;
};

// One value line (with its continuation lines), from its first character through its line end.
// With out == nullptr it only checks; with out->data == nullptr it reads the name and type only.
bool readValue(const char*& p, const char* end, ValueOut* out);

} // namespace machine::registry_reader
