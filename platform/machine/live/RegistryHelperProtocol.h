#pragma once

// The messages between the machine layer and pellomarch-registry.exe (live/helper/), which reads
// and changes a running Wine server's registry from inside Wine. Numbers are 32 bits, little
// endian; a text is its count of UTF-16 units and the units. The helper first writes the magic and
// its version; then each message either way is its byte count and its bytes.
//
// Read keys:   1, count, count full key paths
//   answer:    for each key its Windows error (0: found), and where found its values (count; each
//              name, type, byte count, bytes) and its direct subkeys (count; each name), in the
//              server's order
// Make changes: 2, count, count changes (kind, key path; a set: name, type, byte count, bytes; a
//              value deleted: name), made in order up to the first that fails
//   answer:    how many were made, and the Windows error of the one that failed (0: none did)

#include "machine/live/RegeditText.h"
#include "machine/live/helper/WireFormat.h"
#include "machine/registry/RegistryFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine::registry_helper {

using wire_format::EndedIdle;
using wire_format::Magic;
using wire_format::Version;
constexpr std::size_t HelloSize = 8;

constexpr std::uint32_t FileNotFound = 2; // ERROR_FILE_NOT_FOUND

struct KeyAnswer {
    std::uint32_t error = 0;
    std::vector<RegistryValue> values;
    std::vector<std::u16string> subkeys;
};

struct ApplyAnswer {
    std::uint32_t made = 0;
    std::uint32_t error = 0;
};

bool isHello(std::string_view bytes);

// A request's bytes, its byte count before it.
std::string readRequest(const std::vector<std::u16string>& paths);
std::string applyRequest(const std::vector<RegeditChange>& changes);

// The answers in an answer's bytes (without its byte count); nullopt where they are not `count`
// well-formed answers and nothing more.
std::optional<std::vector<KeyAnswer>> parseReadAnswer(std::string_view bytes, std::size_t count);
std::optional<ApplyAnswer> parseApplyAnswer(std::string_view bytes);

} // namespace machine::registry_helper
