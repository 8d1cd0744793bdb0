#pragma once

// A short fingerprint of a file's bytes, kept where the bytes themselves are too many to keep, so
// that a later look can tell whether a file is still the one seen: its size and a 64-bit FNV-1a
// hash. Not a defence against a file made to match: only a check for a file that changed.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace machine {

// "<size>:<16 hex digits>".
std::string contentDigest(std::string_view bytes);
// The digest of a host file (not followed where it is a link); nullopt where it cannot be read.
std::optional<std::string> fileDigest(const std::filesystem::path& file);

} // namespace machine
