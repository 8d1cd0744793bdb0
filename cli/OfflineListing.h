#pragma once

// Every entry of an offline Windows installation: the machine's places, then each user profile's.

#include "cli/Entry.h"
#include "cli/Prefix.h"

#include "machine/root/WindowsInstallation.h"

#include <string>
#include <vector>

namespace cli {

// A hive that cannot be read (one damaged NTUSER.DAT, say) costs only its own values: it adds a
// line to `problems`, naming the profile and why, and every other place is still listed.
std::vector<Entry> listInstallation(Prefix& prefix, const machine::WindowsInstallation& windows,
                                    std::vector<std::string>& problems);

} // namespace cli
