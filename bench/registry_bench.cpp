// The registry functions on a real Wine system.reg against the plain file operations they stand
// on: listing the Run key (open, count, then each value's name and data) against reading the file
// once, and one RegSetValueExA against copying the file durably (write, fsync, rename).

#include "win/Registry.h"

#include "Files.h"

#include "machine/MachineRoot.h"
#include "machine/RegistryFile.h"
#include "registry_sample.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>

namespace {

const char RunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// A root holding the sample file with `count` values added to its Run key, made once per count.
const std::filesystem::path& rootWith(int count)
{
    static std::map<int, std::filesystem::path> roots;
    auto& root = roots[count];
    if (root.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "pellomarch-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        auto file = machine::RegistryFile::parse(bench_support::readWhole(testing_support::wineSampleRegistry()));
        if (!file)
            std::abort();
        auto now = machine::RegistryTime::now();
        for (int i = 0; i < count; ++i) {
            std::u16string name = u"Program " + std::u16string(1, u'A' + i % 26);
            for (char c : std::to_string(i))
                name += static_cast<char16_t>(c);
            std::u16string path = u"C:\\Program Files\\Vendor\\" + name + u".exe";
            std::vector<std::uint8_t> data;
            for (char16_t c : path)
                data.insert(data.end(), { static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8) });
            data.insert(data.end(), { 0, 0 });
            file->setValue(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", { name, 1, data }, now);
        }
        std::ofstream(root / "system.reg", std::ios::binary) << file->serialize();
    }
    return root;
}

void useRoot(const std::filesystem::path& root)
{
    ::setenv("PELLOMARCH_ROOT", root.c_str(), 1);
    machine::MachineRoot::reset();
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

// The file unchanged since the last listing: the parse is kept.
void BM_ListRunKey(benchmark::State& state)
{
    useRoot(rootWith(static_cast<int>(state.range(0))));
    for (auto _ : state)
        listRunKey(state);
}

// The file changed before every listing, so that each one reads and parses it again.
void BM_ListRunKeyChangedFile(benchmark::State& state)
{
    const auto& root = rootWith(static_cast<int>(state.range(0)));
    useRoot(root);
    auto file = root / "system.reg";
    long long tick = 0;
    for (auto _ : state) {
        state.PauseTiming();
        timespec times[2] = { { 1000000 + ++tick, 0 }, { 1000000 + tick, 0 } };
        ::utimensat(AT_FDCWD, file.c_str(), times, 0);
        state.ResumeTiming();
        listRunKey(state);
    }
}

void BM_SetValue(benchmark::State& state)
{
    useRoot(rootWith(0));
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        state.SkipWithError("cannot open the Run key");
        return;
    }
    const char path[] = "C:\\Tools\\Backup.Agent.exe";
    for (auto _ : state)
        if (RegSetValueExA(key, "Backup.Agent", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path) != ERROR_SUCCESS)
            state.SkipWithError("set failed");
    RegCloseKey(key);
}

void BM_CopyFileDurably(benchmark::State& state)
{
    auto file = rootWith(0) / "system.reg";
    for (auto _ : state)
        if (!bench_support::copyDurably(file))
            state.SkipWithError("copy failed");
}

} // namespace

BENCHMARK(BM_ReadFileOnce)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListRunKey)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListRunKeyChangedFile)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetValue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyFileDurably)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
