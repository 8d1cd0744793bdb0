#pragma once

// One thing a machine starts, as a front end lists it, and the names that pick one out:
// LOCATION/NAME, LOCATION being PLACE@PROFILE for a place of one profile of an offline Windows.

#include "machine/startup/Places.h"

#include <optional>
#include <string>
#include <string_view>

namespace machine::startup {

struct Entry {
    const Place* place = nullptr;
    std::string profile; // a per-user place of an offline Windows: the profile; else empty
    std::string name;
    std::string command;
    std::string type; // "REG_SZ" ..., "lnk", or "file" for a file that is no link
    Runs runs = Runs::Never;
    bool enabled = true;
    std::string target;
    bool targetExists = false;

    // The place's id, with "@profile" for a place of one profile (no id holds '@').
    std::string placeName() const;
    // placeName()/name.
    std::string reference() const;
};

// A place, with the profile it belongs to, and a name in it.
struct EntryName {
    const Place* place = nullptr;
    std::string profile;
    std::string name;

    std::string placeName() const;
    std::string reference() const { return placeName() + "/" + name; }
};

// LOCATION/NAME on a machine of `kind`: split at the first '/', since no place id holds one and a
// name may; a profile only on an offline Windows. nullopt where the text names no place of that
// kind of machine, or no name.
std::optional<EntryName> parseEntryName(MachineKind kind, std::string_view text);
// LOCATION alone (the name left empty).
std::optional<EntryName> parsePlaceName(MachineKind kind, std::string_view text);

} // namespace machine::startup
