// pellomarch-cli as the user runs it, each sample whole processes, on copies of one real
// `wineboot -i` prefix:
// - `list` of the prefix as booted, against `cat system.reg user.reg`;
// - `list --all` over 50 such prefixes, against one `cat` of their 100 registry files;
// - `list` with 100,000 and 1,000,000 values in the Run key, against plain_scan of the same two
//   files (their lines counted, nothing kept);
// - `disable`, `enable` and `remove` of K of 100,000 values, against one durable copy of that
//   system.reg. Where the command line takes one entry a command, the K entries take K commands,
//   and the figures' names say so.

#include "Files.h"
#include "Process.h"
#include "WinePrefix.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench_support::Command;

constexpr int PrefixCount = 50;
constexpr int ChangedOf = 100000;
fs::path g_prefix;
fs::path g_scratch;
std::vector<fs::path> g_prefixes;
bool g_manyEntries = false;

// What the Run key's values start: a thousand programs that exist, in a hundred vendors' folders.
std::string runValues(int count)
{
    std::string lines;
    char line[128];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "\"Program%06d\"=\"C:\\\\Program Files\\\\Vendor%02d\\\\tool%d.exe /run %d\"\n", i,
                      i % 100, i / 100 % 10, i);
        lines += line;
    }
    return lines;
}

void makePrograms()
{
    for (int vendor = 0; vendor < 100; ++vendor) {
        char folder[64];
        std::snprintf(folder, sizeof folder, "Program Files/Vendor%02d", vendor);
        fs::create_directories(g_prefix / "drive_c" / folder);
        for (int tool = 0; tool < 10; ++tool)
            std::ofstream(g_prefix / "drive_c" / folder / ("tool" + std::to_string(tool) + ".exe")) << "MZ";
    }
}

// A prefix at folder holding the booted prefix's registry files (system.reg as given) and its
// drive C.
void makePrefix(const fs::path& folder, const std::string& systemReg)
{
    fs::create_directories(folder / "dosdevices");
    std::ofstream(folder / "system.reg", std::ios::binary) << systemReg;
    fs::copy_file(g_prefix / "user.reg", folder / "user.reg", fs::copy_options::overwrite_existing);
    fs::create_directory_symlink(g_prefix / "drive_c", folder / "dosdevices/c:");
}

const std::string& bootedRegistry()
{
    static const std::string text = bench_support::readWhole(g_prefix / "system.reg");
    return text;
}

// The prefix with `count` values in its Run key, made once per count.
const fs::path& prefixWith(int count)
{
    static std::map<int, fs::path> made;
    fs::path& folder = made[count];
    if (folder.empty()) {
        folder = g_scratch / ("values-" + std::to_string(count));
        makePrefix(folder, bench_support::withRunValues(bootedRegistry(), runValues(count)));
    }
    return folder;
}

Command cli(const std::string& command, const fs::path& prefix)
{
    return {PELLOMARCH_CLI, command, "--prefix", prefix.string()};
}

void ListOnePrefix(benchmark::State& state)
{
    bench_support::timeRun(state, [] { return cli("list", g_prefix); });
}
void CatRegistryFiles(benchmark::State& state)
{
    bench_support::timeRun(state, [] { return Command{"cat", (g_prefix / "system.reg").string(), (g_prefix / "user.reg").string()}; });
}
void ListAll(benchmark::State& state)
{
    bench_support::timeRun(state, [] { return Command{PELLOMARCH_CLI, "list", "--all"}; });
}
void CatAllRegistryFiles(benchmark::State& state)
{
    Command cat{"cat"};
    for (const fs::path& prefix : g_prefixes) {
        cat.push_back((prefix / "system.reg").string());
        cat.push_back((prefix / "user.reg").string());
    }
    bench_support::timeRun(state, [&] { return cat; });
}

void ListValues(benchmark::State& state)
{
    const fs::path& prefix = prefixWith(static_cast<int>(state.range(0)));
    bench_support::timeRun(state, [&] { return cli("list", prefix); });
}
void PlainScan(benchmark::State& state)
{
    const fs::path& prefix = prefixWith(static_cast<int>(state.range(0)));
    bench_support::timeRun(state, [&] {
        return Command{PELLOMARCH_PLAIN_SCAN, (prefix / "system.reg").string(), (prefix / "user.reg").string()};
    });
}

// K entries spread evenly over the key's values.
std::vector<std::string> spreadEntries(int count)
{
    std::vector<std::string> entries;
    char entry[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(entry, sizeof entry, "hklm-run/Program%06d", i * (ChangedOf / count));
        entries.push_back(entry);
    }
    return entries;
}

// The K entries as one command, or as K commands where it takes one.
std::vector<Command> changeOf(const std::string& command, const fs::path& prefix, int count)
{
    std::vector<Command> commands;
    for (const std::string& entry : spreadEntries(count)) {
        if (commands.empty() || !g_manyEntries)
            commands.push_back(cli(command, prefix));
        commands.back().push_back(entry);
    }
    return commands;
}

// The system.reg after the last disable of K entries, for enable to start from.
std::map<int, std::string> g_disabled;

// Each sample starts from the file as it was before any change (for enable: with the K entries
// disabled), written anew.
void ChangeEntries(benchmark::State& state, const std::string& command)
{
    const int count = static_cast<int>(state.range(0));
    const fs::path& prefix = prefixWith(ChangedOf);
    const std::string original = bench_support::withRunValues(bootedRegistry(), runValues(ChangedOf));
    if (command == "enable" && !g_disabled.count(count)) {
        bench_support::replaceFile(prefix / "system.reg", original);
        for (const Command& each : changeOf("disable", prefix, count))
            bench_support::runQuietly(each);
        g_disabled[count] = bench_support::readWhole(prefix / "system.reg");
    }
    const std::string& start = command == "enable" ? g_disabled[count] : original;
    bench_support::timeRuns(state, [&] {
        bench_support::replaceFile(prefix / "system.reg", start);
        return changeOf(command, prefix, count);
    });
    if (command == "disable")
        g_disabled[count] = bench_support::readWhole(prefix / "system.reg");
    bench_support::replaceFile(prefix / "system.reg", original);
}
void DisableEntries(benchmark::State& state) { ChangeEntries(state, "disable"); }
void EnableEntries(benchmark::State& state) { ChangeEntries(state, "enable"); }
void RemoveEntries(benchmark::State& state) { ChangeEntries(state, "remove"); }

void CopyDurably(benchmark::State& state)
{
    const fs::path file = prefixWith(ChangedOf) / "system.reg";
    for (auto _ : state)
        if (!bench_support::copyDurably(file)) {
            state.SkipWithError("copy failed");
            return;
        }
    fs::remove(file.parent_path() / "copy.reg");
}

// Whether one command takes several entries: two removed at once from a prefix of their own.
bool takesManyEntries()
{
    const fs::path folder = g_scratch / "probe";
    makePrefix(folder, bench_support::withRunValues(bootedRegistry(), runValues(2)));
    Command both = cli("remove", folder);
    both.insert(both.end(), {"hklm-run/Program000000", "hklm-run/Program000001"});
    const bool many = bench_support::runQuietly(both) == 0;
    fs::remove_all(folder);
    return many;
}

// Fifty prefixes where discovery finds them (PlayOnLinux's folder of a home of our own).
void makePrefixes(const fs::path& home)
{
    for (int i = 0; i < PrefixCount; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%02d", i);
        g_prefixes.push_back(home / ".PlayOnLinux/wineprefix" / name);
        makePrefix(g_prefixes.back(), bootedRegistry());
    }
}

void registerChanges()
{
    struct Change {
        const char* name;
        void (*function)(benchmark::State&);
    };
    const std::string how = g_manyEntries ? "_in_one" : "_as_commands";
    for (const Change& change : {Change{"disable", DisableEntries}, Change{"enable", EnableEntries}, Change{"remove", RemoveEntries}}) {
        std::string name = "cli/";
        name += change.name;
        name += how;
        auto* bench = benchmark::RegisterBenchmark(name.c_str(), change.function)->Arg(100)->Arg(1000);
        bench->UseManualTime()->Unit(benchmark::kMillisecond);
        // A change of many entries may take seconds: the median of three samples of two seconds
        // at least (a slow command's sample is one run), and K commands make a single sample.
        if (g_manyEntries)
            bench->MinTime(2.0)->Repetitions(3);
        else
            bench->Iterations(1)->Repetitions(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    g_prefix = testing_support::bootWinePrefix("bench-cli", testing_support::ServerEnd::Awaited);
    g_scratch = g_prefix.string() + "-scratch";
    const fs::path home = g_prefix.string() + "-home";
    makePrograms();
    makePrefixes(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    unsetenv("WINEPREFIX");
    unsetenv("PELLOMARCH_ROOT");
    g_manyEntries = takesManyEntries();

    const auto processes = [](benchmark::internal::Benchmark* bench) { bench->UseManualTime()->Unit(benchmark::kMillisecond); };
    processes(benchmark::RegisterBenchmark("cli/list_one_prefix", ListOnePrefix)->Iterations(20));
    processes(benchmark::RegisterBenchmark("cli/cat_registry_files", CatRegistryFiles)->Iterations(20));
    processes(benchmark::RegisterBenchmark("cli/list_all_50", ListAll)->Iterations(5));
    processes(benchmark::RegisterBenchmark("cli/cat_all_50", CatAllRegistryFiles)->Iterations(5));
    // A listing of a million values takes long: one sample of it, three of the rest.
    processes(benchmark::RegisterBenchmark("cli/list_values", ListValues)->Arg(100000)->Iterations(1)->Repetitions(3));
    processes(benchmark::RegisterBenchmark("cli/list_values", ListValues)->Arg(1000000)->Iterations(1)->Repetitions(1));
    processes(benchmark::RegisterBenchmark("cli/plain_scan", PlainScan)->Arg(100000)->Arg(1000000)->Iterations(5));
    registerChanges();
    benchmark::RegisterBenchmark("cli/copy_durably", CopyDurably)->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    fs::remove_all(home);
    fs::remove_all(g_scratch);
    fs::remove_all(g_prefix);
    return 0;
}
