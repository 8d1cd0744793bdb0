// Start-up: from the exec of a program to the first paint of its main window, which the program
// reports on standard output ("first-paint <CLOCK_MONOTONIC ns>") when PELLOMARCH_FIRST_PAINT is set.
// Runs the baseline and the program alternately under one Xvfb, then prints the ratio of the medians.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::map<std::string, std::vector<double>> g_samples;
pid_t g_xvfb = 0;

long long Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Seconds from the exec to the reported first paint; negative when the program reported none.
double TimeToFirstPaint(const char* exe)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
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
        return -1;
    }
    std::string text;
    char buffer[256];
    long long painted = -1;
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
        const size_t at = text.find("first-paint ");
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
            painted = std::atoll(text.c_str() + at + 12);
            break;
        }
    }
    close(out[0]);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return painted < 0 ? -1 : static_cast<double>(painted - start) / 1e9;
}

// One iteration starts the baseline, then the program, so that both see the same machine load.
void Startup(benchmark::State& state)
{
    for (auto _ : state) {
        const double baseline = TimeToFirstPaint(BASELINE_EXE);
        const double program = TimeToFirstPaint(PELLOMARCH_EXE);
        if (baseline < 0 || program < 0) {
            state.SkipWithError("no first paint reported");
            break;
        }
        state.SetIterationTime(program);
        g_samples["baseline"].push_back(baseline);
        g_samples["pellomarch"].push_back(program);
    }
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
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
    char folder[] = "/tmp/pellomarch-startup.XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string root = folder;
    setenv("PELLOMARCH_ROOT", (root + "/machine").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + root + "/no-bus").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("PELLOMARCH_FIRST_PAINT", "1", 1);
    unsetenv("WINEPREFIX");

    // The first start makes the machine; that is not what is measured.
    TimeToFirstPaint(PELLOMARCH_EXE);
    TimeToFirstPaint(BASELINE_EXE);

    benchmark::RegisterBenchmark("startup/pellomarch", Startup)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double baseline = Median(g_samples["baseline"]);
    const double program = Median(g_samples["pellomarch"]);
    if (baseline > 0 && program > 0)
        std::printf("median first paint: pellomarch %.1f ms, baseline %.1f ms, ratio %.2f\n", program * 1e3,
                    baseline * 1e3, program / baseline);
    kill(g_xvfb, SIGTERM);
    waitpid(g_xvfb, nullptr, 0);
    std::filesystem::remove_all(root);
    return 0;
}
