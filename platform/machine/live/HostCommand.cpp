#include "machine/live/HostCommand.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace machine {

namespace {

// This process's environment with `changes` replacing or adding variables.
std::vector<std::string> mergedEnvironment(const std::vector<std::pair<std::string, std::string>>& changes)
{
    std::vector<std::string> out;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        bool replaced = false;
        for (const auto& [name, value] : changes)
            if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=')
                replaced = true;
        if (!replaced)
            out.emplace_back(text);
    }
    for (const auto& [name, value] : changes)
        out.push_back(name + "=" + value);
    return out;
}

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    for (std::string& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// Waits for the child up to `limit`; its exit status, or nullopt when it is still running.
std::optional<int> waitFor(pid_t pid, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    auto pause = std::chrono::microseconds(500);
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
}

// Starts `argv` with the file actions given, in a group of its own; -1 where it cannot be started.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& environment,
            posix_spawn_file_actions_t& actions)
{
    // Nothing else of ours: what Wine starts may outlive the command, and must not hold our files.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that nothing it starts is stopped by the terminal with us.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<std::string> arguments = argv;
    std::vector<std::string> variables = mergedEnvironment(environment);
    std::vector<char*> argp = pointers(arguments), envp = pointers(variables);
    pid_t pid = -1;
    int spawned = ::posix_spawn(&pid, arguments[0].c_str(), &actions, &attributes, argp.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    return spawned == 0 ? pid : -1;
}

// Started with its output going to the file; -1 where it cannot be.
pid_t startWithOutput(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& environment,
                      const std::filesystem::path& outputFile)
{
    if (argv.empty())
        return -1;
    // Output goes to a file, not a pipe: programs the command starts may keep a pipe open long
    // after it has ended.
    int output = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (output < 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_adddup2(&actions, output, 2);
    const pid_t pid = spawn(argv, environment, actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output);
    return pid;
}

CommandResult finish(pid_t pid, const std::filesystem::path& outputFile, std::chrono::steady_clock::time_point deadline)
{
    CommandResult result;
    if (pid < 0)
        return result;
    const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
                               std::chrono::milliseconds(0));
    std::optional<int> status = waitFor(pid, left);
    if (!status) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        result.outcome = CommandResult::Outcome::TimedOut;
    } else if (*status >= 0 && WIFEXITED(*status)) {
        result.outcome = CommandResult::Outcome::Exited;
        result.exitCode = WEXITSTATUS(*status);
    } else {
        result.outcome = CommandResult::Outcome::Signalled;
    }
    std::ifstream in(outputFile, std::ios::binary);
    result.output.assign(std::istreambuf_iterator<char>(in), {});
    return result;
}

} // namespace

CommandResult runCommand(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& environment,
                         const std::filesystem::path& outputFile, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    return finish(startWithOutput(argv, environment, outputFile), outputFile, deadline);
}

std::vector<CommandResult> runCommands(const std::vector<std::vector<std::string>>& argvs,
                                       const std::vector<std::pair<std::string, std::string>>& environment,
                                       const std::vector<std::filesystem::path>& outputFiles, std::chrono::milliseconds limit)
{
    constexpr std::size_t AtOnce = 8;
    std::vector<CommandResult> results(argvs.size());
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (std::size_t first = 0; first < argvs.size(); first += AtOnce) {
        const std::size_t end = std::min(argvs.size(), first + AtOnce);
        std::vector<pid_t> started;
        for (std::size_t i = first; i < end; ++i)
            started.push_back(startWithOutput(argvs[i], environment, outputFiles[i]));
        for (std::size_t i = first; i < end; ++i)
            results[i] = finish(started[i - first], outputFiles[i], deadline);
    }
    return results;
}

std::optional<PipedProcess> startPiped(const std::vector<std::string>& argv,
                                       const std::vector<std::pair<std::string, std::string>>& environment)
{
    if (argv.empty())
        return std::nullopt;
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0)
        return std::nullopt;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const pid_t pid = spawn(argv, environment, actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (pid < 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        return std::nullopt;
    }
    return PipedProcess{ pid, toChild[1], fromChild[0] };
}

} // namespace machine
