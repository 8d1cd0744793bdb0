#pragma once

// One thing a prefix starts, as `list` shows it, and the LOCATION/NAME that names it.

#include "cli/Locations.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

struct Entry {
    std::filesystem::path prefix;
    const Location* location = nullptr;
    std::string user; // the profile of a per-user place of a Windows installation; else empty
    std::string name;
    std::string command;
    std::string type; // "REG_SZ" ..., "lnk", or "file" for a file that is no link
    Runs runs = Runs::Never;
    bool enabled = true;
    std::string target;
    bool targetExists = false;
    std::string prefixName;   // the prefix's name as its launcher shows it
    std::string prefixSource; // the launcher that keeps it, as `prefixes` names it

    // LOCATION/NAME, LOCATION being "id@user" for a place of one profile (no id holds '@').
    std::string locationName() const;
    std::string reference() const;
};

struct EntryReference {
    const Location* location = nullptr;
    std::string name;
};

// Splits at the first '/', since no location id holds one and a name may. nullopt when the text
// names no location or no name.
std::optional<EntryReference> parseReference(std::string_view text);

} // namespace cli
