// The registry functions on a real Wine system.reg (as `wineboot -i` writes it, with N values
// added to its Run key) against the least the same work costs without our layer:
// - the first open of the Run key after the file changed, and a whole listing, against reading
//   the file once, walking it line by line recording every key's line, or searching it for the
//   Run key's line;
// - a listing with the file unchanged (the reading kept) against that walk;
// - RegSetValueExA and the removal of K values through one handle against one durable copy of
//   the file (write, fsync, rename, folder fsync).
// N and K go in steps of ten, so that each cost can be seen to grow linearly.

#include "win/Registry.h"

#include "Files.h"

#include "machine/root/MachineRoot.h"
#include "machine/registry/RegistryFile.h"
#include "registry_sample.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>

namespace {

const char RunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string RunLine = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run]";

std::string valueName(int i)
{
    return "Program " + std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i);
}

std::map<int, std::filesystem::path>& roots()
{
    static std::map<int, std::filesystem::path> made;
    return made;
}

// A root holding the sample file with `count` values added to its Run key, made once per count.
const std::filesystem::path& rootWith(int count)
{
    auto& root = roots()[count];
    if (root.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "pellomarch-bench-registry-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        std::string values;
        for (int i = 0; i < count; ++i) {
            const std::string name = valueName(i);
            values.append("\"").append(name).append("\"=\"C:\\\\Program Files\\\\Vendor\\\\").append(name).append(".exe\"\n");
        }
        const std::string bytes = bench_support::withRunValues(bench_support::readWhole(testing_support::wineSampleRegistry()), values);
        std::ofstream(root / "system.reg", std::ios::binary) << bytes;
    }
    return root;
}

void useRoot(const std::filesystem::path& root)
{
    ::setenv("PELLOMARCH_ROOT", root.c_str(), 1);
    machine::MachineRoot::reset();
}

// Another process's change, as far as the registry can tell: a new time stamp.
void touch(const std::filesystem::path& file)
{
    static long long tick = 0;
    timespec times[2] = { { 1000000 + ++tick, 0 }, { 1000000 + tick, 0 } };
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

// What the Run-key listing does.
void listRunKey(benchmark::State& state)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        state.SkipWithError("cannot open the Run key");
        return;
    }
    DWORD count = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr);
    std::vector<BYTE> data;
    for (DWORD i = 0; i < count; ++i) {
        char name[128];
        DWORD length = sizeof name;
        RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        DWORD size = 0;
        if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
            data.resize(size);
            RegQueryValueExA(key, name, nullptr, nullptr, data.data(), &size);
            benchmark::DoNotOptimize(data.data());
        }
    }
    RegCloseKey(key);
}

void BM_ReadFileOnce(benchmark::State& state)
{
    auto file = rootWith(static_cast<int>(state.range(0))) / "system.reg";
    for (auto _ : state) {
        std::string bytes = bench_support::readWhole(file);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}

void BM_FloorWalk(benchmark::State& state)
{
    auto file = rootWith(static_cast<int>(state.range(0))) / "system.reg";
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_support::readAndWalkKeyLines(file));
}

void BM_FloorSearch(benchmark::State& state)
{
    auto file = rootWith(static_cast<int>(state.range(0))) / "system.reg";
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_support::readAndFindLine(file, RunLine));
}

// Open and count, the file changed before each: what the first open after a change costs.
void BM_FirstOpenChangedFile(benchmark::State& state)
{
    const auto& root = rootWith(static_cast<int>(state.range(0)));
    useRoot(root);
    for (auto _ : state) {
        state.PauseTiming();
        touch(root / "system.reg");
        state.ResumeTiming();
        HKEY key = nullptr;
        DWORD count = 0;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
            state.SkipWithError("cannot open the Run key");
            return;
        }
        RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(key);
        benchmark::DoNotOptimize(count);
    }
}

// The file unchanged since the last listing: the reading is kept.
void BM_ListRunKey(benchmark::State& state)
{
    useRoot(rootWith(static_cast<int>(state.range(0))));
    for (auto _ : state)
        listRunKey(state);
}

// What of a listing is the file's own: the same values in the same UTF-8 forms straight from a
// file read once, without handles, so that the rest of BM_ListRunKey is the cost of the calls.
void BM_ListRunKeyFileAlone(benchmark::State& state)
{
    const auto& root = rootWith(static_cast<int>(state.range(0)));
    auto file = machine::RegistryFile::read(bench_support::readWhole(root / "system.reg"));
    if (!file) {
        state.SkipWithError("cannot read the file");
        return;
    }
    const auto key = file->key(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    for (auto _ : state) {
        for (std::size_t i = 0; auto value = file->valueUtf8At(key, i); ++i) {
            benchmark::DoNotOptimize(value->name.data());
            benchmark::DoNotOptimize(value->text.data());
        }
    }
}

// The file changed before every listing, so that each one reads it again.
void BM_ListRunKeyChangedFile(benchmark::State& state)
{
    const auto& root = rootWith(static_cast<int>(state.range(0)));
    useRoot(root);
    for (auto _ : state) {
        state.PauseTiming();
        touch(root / "system.reg");
        state.ResumeTiming();
        listRunKey(state);
    }
}

// A value whose data changes every time, so that every call is a change written durably.
void BM_SetValue(benchmark::State& state)
{
    useRoot(rootWith(0));
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        state.SkipWithError("cannot open the Run key");
        return;
    }
    const char paths[2][32] = { "C:\\Tools\\Backup.Agent.exe", "C:\\Tools\\Backup.Agent2.exe" };
    int turn = 0;
    for (auto _ : state) {
        const char* path = paths[turn ^= 1];
        if (RegSetValueExA(key, "Backup.Agent", 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                           static_cast<DWORD>(std::strlen(path) + 1))
            != ERROR_SUCCESS)
            state.SkipWithError("set failed");
    }
    RegCloseKey(key);
}

void BM_CopyFileDurably(benchmark::State& state)
{
    auto file = rootWith(static_cast<int>(state.range(0))) / "system.reg";
    for (auto _ : state)
        if (!bench_support::copyDurably(file))
            state.SkipWithError("copy failed");
    std::filesystem::remove(file.parent_path() / "copy.reg");
}

// K values of the 100,000 removed through one handle, as the Remove command does after the list
// showed them (so the file has been read); the values are put back, outside the timing, for the
// next round.
void BM_RemoveValues(benchmark::State& state)
{
    const int removed = static_cast<int>(state.range(0));
    const auto& root = rootWith(100000);
    const std::string original = bench_support::readWhole(root / "system.reg");
    useRoot(root);
    auto listed = [] {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, KEY_READ, &key) == ERROR_SUCCESS)
            RegCloseKey(key);
    };
    listed();
    for (auto _ : state) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
            state.SkipWithError("cannot open the Run key");
            return;
        }
        for (int i = 0; i < removed; ++i)
            if (RegDeleteValueA(key, valueName(i * (100000 / removed)).c_str()) != ERROR_SUCCESS)
                state.SkipWithError("delete failed");
        RegCloseKey(key);
        state.PauseTiming();
        std::ofstream(root / "system.reg", std::ios::binary | std::ios::trunc) << original;
        listed();
        state.ResumeTiming();
    }
}

} // namespace

#define SIZES ->Arg(0)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_ReadFileOnce) SIZES;
BENCHMARK(BM_FloorWalk) SIZES;
BENCHMARK(BM_FloorSearch) SIZES;
BENCHMARK(BM_FirstOpenChangedFile) SIZES;
BENCHMARK(BM_ListRunKey) SIZES;
BENCHMARK(BM_ListRunKeyFileAlone)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListRunKeyChangedFile) SIZES;
BENCHMARK(BM_SetValue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyFileDurably)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveValues)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The journal of the removals goes to a folder of the benchmark's own, not the user's.
    std::string state = (std::filesystem::temp_directory_path() / "pellomarch-bench-state-XXXXXX").string();
    if (!::mkdtemp(state.data()))
        return 1;
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    machine::MachineRoot::reset();
    for (const auto& [count, root] : roots())
        std::filesystem::remove_all(root);
    std::filesystem::remove_all(state);
    return 0;
}
