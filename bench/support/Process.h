#pragma once

#include <string>
#include <vector>

namespace bench_support {

// Runs a command to its end with its output thrown away; its exit status, or -1.
int runQuietly(std::vector<std::string> args);

} // namespace bench_support
