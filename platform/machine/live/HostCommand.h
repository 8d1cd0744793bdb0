#pragma once

// Runs a host program directly (no shell), with its input closed, its output kept in a file,
// and a time limit; for the tools of a running Wine.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <sys/types.h>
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

// Several programs as above, run side by side (a few at a time) and waited for within one limit;
// `outputFiles` holds a file for each.
std::vector<CommandResult> runCommands(const std::vector<std::vector<std::string>>& argvs,
                                       const std::vector<std::pair<std::string, std::string>>& environment,
                                       const std::vector<std::filesystem::path>& outputFiles, std::chrono::milliseconds limit);

// A program started with pipes to its standard input and output (its errors go nowhere), in a
// process group of its own, for a dialogue; its ends are this process's only (close-on-exec).
struct PipedProcess {
    pid_t pid = -1;
    int input = -1;  // what it reads
    int output = -1; // what it writes
};
std::optional<PipedProcess> startPiped(const std::vector<std::string>& argv,
                                       const std::vector<std::pair<std::string, std::string>>& environment);

} // namespace machine
