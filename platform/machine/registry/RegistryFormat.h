#pragma once

// Writing Wine's registry text: each line as Wine writes it, with its line end.

#include "machine/registry/RegistryFile.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace machine::registry_format {

// The first lines of a new file whose keys are relative to `root` (e.g. REGISTRY\Machine), for
// the architecture `arch` (win32, win64).
std::string prologue(std::u16string_view root, std::string_view arch);
// A value line (with its continuation lines).
std::string valueText(const RegistryValueView& value);
inline std::string valueText(const RegistryValue& value)
{
    return valueText(RegistryValueView{ value.name, value.type, value.data });
}
// A key's path as its section line holds it between the brackets.
std::string keyPath(std::u16string_view path);
std::string timeLine(std::uint64_t fileTime);
std::string classLine(std::u16string_view className);

} // namespace machine::registry_format
