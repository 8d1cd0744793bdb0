#pragma once

// The roots that `prefixes` and `list --all` cover.

#include "machine/discovery/PrefixDiscovery.h"

#include <vector>

namespace cli {

// Names each launcher file that discovery left out on standard error; Failed if there is one.
int reportSkipped(const std::vector<machine::discovery::SkippedFile>& skipped);

} // namespace cli
