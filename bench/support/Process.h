#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace bench_support {

using Command = std::vector<std::string>;

// Runs a command to its end with its output thrown away; its exit status, or -1.
int runQuietly(Command args);

// One sample per iteration, in manual time: the commands that `next` gives run one after another
// as whole processes, from the first spawn to the last exit. `next` runs before the clock starts,
// so it may also set the machine up for them. A command that fails ends the benchmark with an
// error that names it.
void timeRuns(benchmark::State& state, const std::function<std::vector<Command>()>& next);

// The same for one command a sample.
void timeRun(benchmark::State& state, const std::function<Command()>& next);

} // namespace bench_support
