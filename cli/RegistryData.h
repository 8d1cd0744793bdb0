#pragma once

// Registry values as the command line shows and writes them.

#include "machine/registry/RegistryFile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// "REG_SZ", "REG_DWORD" ...; "REG_0x1a" for a type without a name.
std::string typeName(std::uint32_t type);
// The value's data as a command: a text up to its terminating NUL, the strings of a REG_MULTI_SZ
// joined by blanks, a number in decimal, other bytes in hex.
std::string commandOf(const machine::RegistryValue& value);
// A REG_SZ's bytes as Windows stores them: UTF-16LE with the terminating NUL.
std::vector<std::uint8_t> textData(std::string_view utf8);
std::string nameOf(const machine::RegistryValue& value);

} // namespace cli
