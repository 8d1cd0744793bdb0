#pragma once

// The processes a test's child started, found through /proc by their parents: a command under test
// starts Wine processes in groups of their own, which a kill of the command alone would leave to
// finish its change.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

// Every process below `root`, its children's children included.
std::vector<pid_t> descendantsOf(pid_t root);

// The first process below `root` whose command line (its arguments joined by blanks) `picks`,
// waited for up to `limit`; nullopt where `root` ended first or none came in time.
std::optional<pid_t> waitForDescendant(pid_t root, const std::function<bool(const std::string&)>& picks,
                                       std::chrono::milliseconds limit);

// `root` stopped, then killed with every process below it, so that none finishes what it began.
void killTree(pid_t root);

} // namespace testing_support
