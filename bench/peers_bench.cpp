// What a user who has no Pellomarch would run on the same Wine prefix: `wine reg query` of the Run
// key and `wine reg add` of one value (with a persistent wine server, Wine's quickest case), against
// a process of ours that lists the key with RegEnumValueA (through the running server, and from the
// file once it has ended) or sets one value with RegSetValueExA. Each set gives the value new
// data, as a set of the bytes already there writes nothing.
// Each sample is one whole process, from spawn to exit.

#include "win/Registry.h"

#include "Process.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const char RunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const char WineRunKey[] = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr int RunValues = 10;
std::string g_self;

int listRunKey()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 1;
    DWORD count = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr);
    for (DWORD i = 0; i < count; ++i) {
        char name[256];
        BYTE data[1024];
        DWORD nameLength = sizeof name, size = sizeof data, type = 0;
        if (RegEnumValueA(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS)
            return 2;
        std::printf("%s\t%.*s\n", name, static_cast<int>(size), reinterpret_cast<char*>(data));
    }
    RegCloseKey(key);
    return count >= RunValues ? 0 : 3;
}

// The data of the set numbered `turn`: each differs from the one before.
std::string peerData(int turn)
{
    return "C:\\Tools\\Peer" + std::to_string(turn) + ".exe";
}

int setValue(const char* name, const char* data)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return 1;
    LONG result = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data), static_cast<DWORD>(std::strlen(data) + 1));
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? 0 : 2;
}

// Times one process per iteration; `argsOf` gives the iteration's command from its number.
template <class Args>
void timeProcesses(benchmark::State& state, Args argsOf)
{
    int turn = 0;
    for (auto _ : state) {
        const std::vector<std::string> args = argsOf(turn++);
        auto start = std::chrono::steady_clock::now();
        int status = bench_support::runQuietly(args);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (status != 0) {
            state.SkipWithError((args[0] + " " + args[1] + " failed").c_str());
            return;
        }
    }
}

void timeProcess(benchmark::State& state, const std::vector<std::string>& args)
{
    timeProcesses(state, [&](int) { return args; });
}

void WineRegQuery(benchmark::State& state) { timeProcess(state, { "wine", "reg", "query", WineRunKey }); }
void WineRegAdd(benchmark::State& state)
{
    timeProcesses(state, [](int turn) {
        return std::vector<std::string>{ "wine", "reg", "add", WineRunKey, "/v", "Peer", "/t", "REG_SZ", "/d", peerData(turn), "/f" };
    });
}

// Our registry writes only while no wine server runs for the prefix, as Wine would write over us.
void stopWineServer()
{
    static bool stopped = false;
    if (!stopped) {
        bench_support::runQuietly({ "wineserver", "-k" });
        bench_support::runQuietly({ "wineserver", "-w" });
        stopped = true;
    }
}
// With the server running, our registry is the server's, read through its own Wine.
void OurListLive(benchmark::State& state) { timeProcess(state, { g_self, "--list" }); }
void OurListProcess(benchmark::State& state)
{
    stopWineServer();
    timeProcess(state, { g_self, "--list" });
}
void OurSetProcess(benchmark::State& state)
{
    stopWineServer();
    // Numbered past Wine's sets, so that the first one changes the data too.
    timeProcesses(state, [](int turn) { return std::vector<std::string>{ g_self, "--set", "Peer", peerData(1000 + turn) }; });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--list") == 0)
        return listRunKey();
    if (argc >= 4 && std::strcmp(argv[1], "--set") == 0)
        return setValue(argv[2], argv[3]);
    g_self = std::filesystem::canonical("/proc/self/exe").string();

    char folder[] = "/tmp/pellomarch-peers.XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string prefix = std::string(folder) + "/prefix";
    setenv("WINEPREFIX", prefix.c_str(), 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    setenv("WINEDEBUG", "-all", 1);
    unsetenv("PELLOMARCH_ROOT");
    if (bench_support::runQuietly({ "wineboot", "-i" }) != 0) {
        std::fprintf(stderr, "wineboot -i failed: no Wine prefix to measure on\n");
        return 1;
    }
    for (int i = 0; i < RunValues; ++i) {
        std::string name = "Program " + std::to_string(i);
        bench_support::runQuietly({ "wine", "reg", "add", WineRunKey, "/v", name, "/d", "C:\\Program Files\\Vendor\\" + name + ".exe", "/f" });
    }
    bench_support::runQuietly({ "wineserver", "-w" });
    bench_support::runQuietly({ "wineserver", "-p" }); // stays until killed, so no sample pays for a server's start

    benchmark::RegisterBenchmark("peers/wine_reg_query", WineRegQuery)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("peers/our_list_live", OurListLive)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("peers/wine_reg_add", WineRegAdd)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("peers/our_list_process", OurListProcess)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("peers/our_set_process", OurSetProcess)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    bench_support::runQuietly({ "wineserver", "-k" });
    std::filesystem::remove_all(folder);
    return 0;
}
