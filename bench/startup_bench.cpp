// Start-up on a real Wine prefix (`wineboot -i`): from the exec of a program to the first frame
// that shows the Run key's rows, and the memory the process holds then, which the program reports
// on standard output ("rows-painted <CLOCK_MONOTONIC ns> <resident KB>") when PELLOMARCH_FIRST_PAINT
// is set. Each case runs the program alternately with its baseline, and the medians are printed:
//   "startup <case>: pellomarch <ms> ms <KB> KB, baseline <ms> ms <KB> KB"
// The cases, and their baselines:
// - N=5, N=100000, N=1000000: the Run key holding N values, against a plain Qt program showing the
//   same rows from a vector, both under one Xvfb;
// - large-file: a system.reg of 200 MB (other programs' keys) whose Run key holds 5 values, against
//   that Qt program with the 5 rows;
// - server: the 5 values with the prefix's Wine server running, against one `wine reg query` of
//   the Run key through that server (its memory not measured: 0 KB).
// Every start after the first runs on the machine as the first left it, so a start that changes
// nothing also writes nothing (checked where no server owns the file).

#include "Files.h"
#include "Process.h"
#include "WinePrefix.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Sample {
    double seconds = -1;
    double residentKb = 0;
};

std::map<std::string, std::vector<Sample>> g_samples;
pid_t g_xvfb = 0;
std::filesystem::path g_prefix;
std::string g_original;

long long Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// From the exec to the reported frame with rows; seconds < 0 when the program reported none.
Sample TimeToRows(const char* exe)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(exe), nullptr};
    pid_t child = 0;
    const long long start = Now();
    const int spawned = posix_spawn(&child, exe, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return {};
    }
    std::string text;
    char buffer[256];
    Sample sample;
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
        const size_t at = text.find("rows-painted ");
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
            long long painted = 0, resident = 0;
            std::istringstream(text.substr(at + 13)) >> painted >> resident;
            sample.seconds = static_cast<double>(painted - start) / 1e9;
            sample.residentKb = static_cast<double>(resident);
            break;
        }
    }
    close(out[0]);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return sample;
}

// The prefix's own system.reg with N values in its Run key and `tail` after its keys, and the same
// rows for the baseline.
void PrepareRows(int n, const std::string& tail = {})
{
    std::string values, rows;
    char line[128];
    for (int i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "\"Program%06d\"=\"C:\\\\Program Files\\\\Program%06d\\\\run.exe\"\n", i, i);
        values += line;
        std::snprintf(line, sizeof line, "Program%06d\tC:\\Program Files\\Program%06d\\run.exe\n", i, i);
        rows += line;
    }
    bench_support::replaceFile(g_prefix / "system.reg", bench_support::withRunValues(g_original, values) + tail);
    bench_support::replaceFile(g_prefix / "baseline-rows.txt", rows);
    setenv("PELLOMARCH_BASELINE_ROWS", (g_prefix / "baseline-rows.txt").c_str(), 1);
}

// Other programs' keys, eight settings each, to some `bytes` in all.
std::string OtherKeys(std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + 1024);
    char key[160], value[160];
    for (int i = 0; text.size() < bytes; ++i) {
        std::snprintf(key, sizeof key, "\n[Software\\\\Vendor%04d\\\\Product%03d\\\\Settings] 1700000000\n#time=1d9a1b2c3d4e5f6\n",
                      i / 1000, i % 1000);
        text += key;
        for (int v = 0; v < 8; ++v) {
            std::snprintf(value, sizeof value, "\"Setting%d\"=\"C:\\\\Program Files\\\\Vendor%04d\\\\data\\\\%06d-%d.dat\"\n",
                          v, i / 1000, i, v);
            text += value;
        }
    }
    return text;
}

struct Stamp {
    ino_t inode = 0;
    long long seconds = 0, nanoseconds = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp StampOf(const std::filesystem::path& file)
{
    struct stat st{};
    ::stat(file.c_str(), &st);
    return {st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// What the baseline's start is measured as: the Qt program's first frame with its rows, or the
// whole `wine reg query` process (no memory).
Sample TimeBaseline(bool wineQuery)
{
    if (!wineQuery)
        return TimeToRows(BASELINE_EXE);
    const long long start = Now();
    if (bench_support::runQuietly({"wine", "reg", "query", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"}) != 0)
        return {};
    return {static_cast<double>(Now() - start) / 1e9, 0};
}

// One iteration starts the baseline, then the program, so that both see the same machine load.
void Startup(benchmark::State& state, const std::string& label, bool server)
{
    // The first start registers the program; that is not what is measured.
    TimeToRows(PELLOMARCH_EXE);
    TimeBaseline(server);
    const Stamp before = StampOf(g_prefix / "system.reg");
    for (auto _ : state) {
        const Sample baseline = TimeBaseline(server);
        const Sample program = TimeToRows(PELLOMARCH_EXE);
        if (baseline.seconds < 0 || program.seconds < 0) {
            state.SkipWithError(baseline.seconds < 0 ? "the baseline failed" : "no rows painted");
            break;
        }
        state.SetIterationTime(program.seconds);
        g_samples["baseline " + label].push_back(baseline);
        g_samples["pellomarch " + label].push_back(program);
    }
    // A running server may save the file whenever it likes.
    if (!server && !(StampOf(g_prefix / "system.reg") == before))
        state.SkipWithError("a start that changed nothing wrote system.reg");
}

void Rows(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    PrepareRows(n);
    Startup(state, "N=" + std::to_string(n), false);
}

void LargeFile(benchmark::State& state)
{
    PrepareRows(5, OtherKeys(200u << 20));
    Startup(state, "large-file", false);
}

// The server loads the file as PrepareRows leaves it and stays until killed, so that no sample
// pays for a server's start.
void Server(benchmark::State& state)
{
    PrepareRows(5);
    setenv("WINEPREFIX", g_prefix.c_str(), 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    setenv("WINEDEBUG", "-all", 1);
    bench_support::runQuietly({"wineserver", "-p"});
    if (!testing_support::waitUntil([&] { return testing_support::runningServers(g_prefix) == 1; }))
        state.SkipWithError("the prefix's Wine server did not start");
    else
        Startup(state, "server", true);
    if (testing_support::runningServers(g_prefix) != 1)
        state.SkipWithError("the prefix's Wine server ended during the samples");
    bench_support::runQuietly({"wineserver", "-k"});
    unsetenv("WINEPREFIX");
}

Sample Median(std::vector<Sample> values)
{
    if (values.empty())
        return {};
    Sample median;
    std::sort(values.begin(), values.end(), [](const Sample& a, const Sample& b) { return a.seconds < b.seconds; });
    median.seconds = values[values.size() / 2].seconds;
    std::sort(values.begin(), values.end(), [](const Sample& a, const Sample& b) { return a.residentKb < b.residentKb; });
    median.residentKb = values[values.size() / 2].residentKb;
    return median;
}

bool StartXvfb()
{
    int fd[2];
    if (pipe(fd) != 0)
        return false;
    const std::string displayFd = std::to_string(fd[1]);
    char* argv[] = {const_cast<char*>(XVFB), const_cast<char*>("-displayfd"), const_cast<char*>(displayFd.c_str()),
                    const_cast<char*>("-screen"), const_cast<char*>("0"), const_cast<char*>("1280x800x24"),
                    const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), nullptr};
    if (posix_spawn(&g_xvfb, XVFB, nullptr, nullptr, argv, environ) != 0)
        return false;
    close(fd[1]);
    char number[16] = {};
    const ssize_t n = read(fd[0], number, sizeof number - 1);
    close(fd[0]);
    if (n <= 0)
        return false;
    std::string display = ":";
    display.append(number, strcspn(number, "\n"));
    setenv("DISPLAY", display.c_str(), 1);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!StartXvfb()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    g_prefix = testing_support::bootWinePrefix("bench-startup", testing_support::ServerEnd::Killed);
    g_original = bench_support::readWhole(g_prefix / "system.reg");
    const std::string home = (g_prefix / "home").string();
    std::filesystem::create_directories(home);
    std::filesystem::permissions(home, std::filesystem::perms::owner_all);
    setenv("PELLOMARCH_ROOT", g_prefix.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home + "/no-bus").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("PELLOMARCH_FIRST_PAINT", "1", 1);
    unsetenv("WINEPREFIX");

    const auto starts = [](benchmark::internal::Benchmark* bench, int count) {
        bench->UseManualTime()->Iterations(count)->Unit(benchmark::kMillisecond);
    };
    starts(benchmark::RegisterBenchmark("startup/rows", Rows)->Arg(5)->Arg(100000), 15);
    // The large cases take a second or more a start.
    starts(benchmark::RegisterBenchmark("startup/rows", Rows)->Arg(1000000), 7);
    starts(benchmark::RegisterBenchmark("startup/large_file", LargeFile), 7);
    starts(benchmark::RegisterBenchmark("startup/server", Server), 7);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const char* label : {"N=5", "N=100000", "N=1000000", "large-file", "server"}) {
        const Sample program = Median(g_samples[std::string("pellomarch ") + label]);
        const Sample baseline = Median(g_samples[std::string("baseline ") + label]);
        if (program.seconds > 0 && baseline.seconds > 0)
            std::printf("startup %s: pellomarch %.1f ms %.0f KB, baseline %.1f ms %.0f KB\n", label, program.seconds * 1e3,
                        program.residentKb, baseline.seconds * 1e3, baseline.residentKb);
    }
    kill(g_xvfb, SIGTERM);
    waitpid(g_xvfb, nullptr, 0);
    std::filesystem::remove_all(g_prefix);
    return 0;
}
