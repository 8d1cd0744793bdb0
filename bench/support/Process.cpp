#include "Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>

extern char** environ;

namespace bench_support {

int runQuietly(Command args)
{
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void timeRuns(benchmark::State& state, const std::function<std::vector<Command>()>& next)
{
    for (auto _ : state) {
        const std::vector<Command> commands = next();
        const auto start = std::chrono::steady_clock::now();
        for (const Command& command : commands)
            if (runQuietly(command) != 0) {
                std::string text = "failed:";
                for (std::size_t i = 0; i < command.size() && i < 4; ++i)
                    text += " " + command[i];
                state.SkipWithError(text.c_str());
                return;
            }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void timeRun(benchmark::State& state, const std::function<Command()>& next)
{
    timeRuns(state, [&] { return std::vector<Command>{next()}; });
}

} // namespace bench_support
