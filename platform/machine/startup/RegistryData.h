#pragma once

// Registry values as a front end shows them and as this program writes a command into one.

#include "machine/registry/RegistryFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine::startup {

// "REG_SZ", "REG_DWORD" ...; "REG_0x1a" for a type without a name.
std::string typeName(std::uint32_t type);
// The value's data as a command: a text up to its terminating NUL, the strings of a REG_MULTI_SZ
// joined by blanks, a number in decimal, other bytes in hex.
std::string commandOf(const machine::RegistryValue& value);
// A REG_SZ's bytes as Windows stores them: UTF-16LE with the terminating NUL.
std::vector<std::uint8_t> textData(std::string_view utf8);
std::string nameOf(const machine::RegistryValue& value);
// The text of a REG_SZ or REG_EXPAND_SZ value, up to its NUL; nullopt for a value of another type.
std::optional<std::string> textOf(const machine::RegistryValue& value);

} // namespace machine::startup
