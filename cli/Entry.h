#pragma once

// One row of `list`: an entry of a machine's startup set and the machine it belongs to.

#include "machine/startup/Entry.h"

#include <filesystem>

namespace cli {

struct Entry : machine::startup::Entry {
    std::filesystem::path prefix;
    std::string prefixName;   // the prefix's name as its launcher shows it
    std::string prefixSource; // the launcher that keeps it, as `prefixes` names it

    // LOCATION as the commands take it: the place's id, "@PROFILE" after it for a profile's.
    std::string locationName() const { return placeName(); }
};

} // namespace cli
