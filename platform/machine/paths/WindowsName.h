#pragma once

// Rules for names as Windows sees them: comparison without regard to case, the wildcard patterns
// of the directory search, and short (8.3) names.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

// The name in a form where two names that Windows takes for the same compare equal.
std::u32string foldedName(std::string_view windowsName);
bool sameWindowsName(std::string_view a, std::string_view b);

// `*` and `?` as the directory search reads them; "*.*" takes every name, and a trailing ".*" also
// takes a name without extension. Both arguments already folded.
bool matchesPattern(std::u32string_view foldedName, std::u32string_view foldedPattern);
bool hasWildcard(std::string_view name);

// The name itself, upper-cased, when it is a valid short name; nullopt when it needs one made.
std::optional<std::string> ownShortName(std::string_view windowsName);

// The short name of every name of one folder, in the same order: its own, or one with a numeric
// tail ("STARTM~1") given out in name order; empty where none can be made.
std::vector<std::string> shortNames(const std::vector<std::string>& windowsNames);

// Whether a path component is written as a short name with a numeric tail ("progra~1").
bool hasNumericTail(std::string_view component);

} // namespace machine
