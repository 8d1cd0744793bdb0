#pragma once

// Runs a host program directly (no shell), with its input closed, its output kept in a file,
// and a time limit; for the tools of a running Wine.

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace machine {

struct CommandResult {
    enum class Outcome { Exited, Signalled, TimedOut, NotStarted } outcome = Outcome::NotStarted;
    int exitCode = -1;  // for Exited
    std::string output; // standard output and standard error together
    bool succeeded() const { return outcome == Outcome::Exited && exitCode == 0; }
};

// `argv[0]` is the program's path. `environment` is set on top of this process's environment.
// `outputFile` receives the output (and is read back); a program still running after `limit`
// is killed.
CommandResult runCommand(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& environment,
                         const std::filesystem::path& outputFile, std::chrono::milliseconds limit);

} // namespace machine
