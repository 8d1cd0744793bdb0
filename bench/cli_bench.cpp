// pellomarch-cli as the user runs it: `list` of one real `wineboot -i` prefix as a whole process,
// against `cat system.reg user.reg` as a process (what reading the two files costs at the least);
// and `list --all` over 50 such prefixes against 50 runs of `list` of one, one after another.

#include "WinePrefix.h"

#include "Process.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int PrefixCount = 50;
fs::path g_prefix;
std::vector<fs::path> g_prefixes;

void timeProcesses(benchmark::State& state, const std::vector<std::vector<std::string>>& commands)
{
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const auto& command : commands)
            if (bench_support::runQuietly(command) != 0) {
                state.SkipWithError((command[0] + " " + command[1] + " failed").c_str());
                return;
            }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void ListOnePrefix(benchmark::State& state) { timeProcesses(state, { { PELLOMARCH_CLI, "list", "--prefix", g_prefix.string() } }); }
void CatRegistryFiles(benchmark::State& state)
{
    timeProcesses(state, { { "cat", (g_prefix / "system.reg").string(), (g_prefix / "user.reg").string() } });
}
void ListAll(benchmark::State& state) { timeProcesses(state, { { PELLOMARCH_CLI, "list", "--all" } }); }
void ListEachPrefix(benchmark::State& state)
{
    std::vector<std::vector<std::string>> commands;
    for (const fs::path& prefix : g_prefixes)
        commands.push_back({ PELLOMARCH_CLI, "list", "--prefix", prefix.string() });
    timeProcesses(state, commands);
}

// Fifty prefixes where discovery finds them (PlayOnLinux's folder of a home of our own), each with
// the booted prefix's registry files and its drive C.
void makePrefixes(const fs::path& home)
{
    for (int i = 0; i < PrefixCount; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%02d", i);
        fs::path prefix = home / ".PlayOnLinux/wineprefix" / name;
        fs::create_directories(prefix / "dosdevices");
        fs::copy_file(g_prefix / "system.reg", prefix / "system.reg");
        fs::copy_file(g_prefix / "user.reg", prefix / "user.reg");
        fs::create_directory_symlink(g_prefix / "drive_c", prefix / "dosdevices/c:");
        g_prefixes.push_back(prefix);
    }
}

} // namespace

int main(int argc, char** argv)
{
    g_prefix = testing_support::bootWinePrefix("bench-cli", testing_support::ServerEnd::Awaited);
    const fs::path home = g_prefix.string() + "-home";
    makePrefixes(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    unsetenv("WINEPREFIX");
    unsetenv("PELLOMARCH_ROOT");

    benchmark::RegisterBenchmark("cli/list_one_prefix", ListOnePrefix)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("cli/cat_registry_files", CatRegistryFiles)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("cli/list_all_50", ListAll)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("cli/list_each_of_50", ListEachPrefix)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    fs::remove_all(home);
    fs::remove_all(g_prefix);
    return 0;
}
