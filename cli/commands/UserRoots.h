#pragma once

// The roots that `prefixes` and `list --all` cover.

#include "machine/discovery/PrefixDiscovery.h"

#include <vector>

namespace cli {

// How the user's prefixes (machine::discovery::discoverUserRoots) name `folder`, found by a look
// at only what can name it.
machine::discovery::FoundPrefix describeUserRoot(const std::filesystem::path& folder);

// Names each launcher file that discovery left out on standard error; Failed if there is one.
int reportSkipped(const std::vector<machine::discovery::SkippedFile>& skipped);

} // namespace cli
