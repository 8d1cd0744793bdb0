// Start-up on a real Wine prefix (`wineboot -i`) whose Run key holds N values: from the exec of a
// program to the first frame that shows the Run key's rows, and the memory the process holds then,
// which the program reports on standard output ("rows-painted <CLOCK_MONOTONIC ns> <resident KB>")
// when PELLOMARCH_FIRST_PAINT is set. The baseline is a plain Qt program showing the same rows from a
// vector. Both run alternately under one Xvfb; the medians are printed:
//   "startup N=<n>: pellomarch <ms> ms <KB> KB, baseline <ms> ms <KB> KB"
// Every start after the first runs on the machine as the first left it, so a start that changes
// nothing also writes nothing (the benchmark checks that the file stays as it was).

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

std::string Name(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "Program%06d", i);
    return name;
}

// The prefix's own system.reg with N values in its Run key, and the same rows for the baseline.
void PrepareRows(int n)
{
    const std::string header = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run]";
    std::size_t at = g_original.find(header);
    if (at == std::string::npos)
        std::abort();
    at = g_original.find('\n', at) + 1;
    if (g_original.compare(at, 6, "#time=") == 0)
        at = g_original.find('\n', at) + 1;
    std::string values, rows;
    for (int i = 0; i < n; ++i) {
        values += "\"" + Name(i) + "\"=\"C:\\\\Program Files\\\\" + Name(i) + "\\\\run.exe\"\n";
        rows += Name(i) + "\tC:\\Program Files\\" + Name(i) + "\\run.exe\n";
    }
    std::string text = g_original;
    text.insert(at, values);
    std::ofstream(g_prefix / "system.reg", std::ios::binary | std::ios::trunc) << text;
    std::ofstream(g_prefix / "baseline-rows.txt", std::ios::binary | std::ios::trunc) << rows;
    setenv("PELLOMARCH_BASELINE_ROWS", (g_prefix / "baseline-rows.txt").c_str(), 1);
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

// One iteration starts the baseline, then the program, so that both see the same machine load.
void Startup(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    PrepareRows(n);
    // The first start registers the program; that is not what is measured.
    TimeToRows(PELLOMARCH_EXE);
    TimeToRows(BASELINE_EXE);
    const Stamp before = StampOf(g_prefix / "system.reg");
    const std::string label = "N=" + std::to_string(n);
    for (auto _ : state) {
        const Sample baseline = TimeToRows(BASELINE_EXE);
        const Sample program = TimeToRows(PELLOMARCH_EXE);
        if (baseline.seconds < 0 || program.seconds < 0) {
            state.SkipWithError("no rows painted");
            break;
        }
        state.SetIterationTime(program.seconds);
        g_samples["baseline " + label].push_back(baseline);
        g_samples["pellomarch " + label].push_back(program);
    }
    if (!(StampOf(g_prefix / "system.reg") == before))
        state.SkipWithError("a start that changed nothing wrote system.reg");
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
    setenv("DISPLAY", (":" + std::string(number, strcspn(number, "\n"))).c_str(), 1);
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
    {
        std::ifstream in(g_prefix / "system.reg", std::ios::binary);
        g_original.assign(std::istreambuf_iterator<char>(in), {});
    }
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

    benchmark::RegisterBenchmark("startup/rows", Startup)->Arg(5)->Arg(100000)->UseManualTime()->Iterations(15)->Unit(
        benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const char* label : {"N=5", "N=100000"}) {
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
