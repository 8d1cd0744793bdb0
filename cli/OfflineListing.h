#pragma once

// Every entry of an offline Windows installation: the machine's places, then each user profile's.

#include "Entry.h"
#include "Prefix.h"

#include "machine/WindowsInstallation.h"

#include <optional>
#include <string>
#include <vector>

namespace cli {

std::optional<std::vector<Entry>> listInstallation(Prefix& prefix, const machine::WindowsInstallation& windows,
                                                   std::string& error);

} // namespace cli
