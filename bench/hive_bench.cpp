// An offline Windows installation with a 100 MB SOFTWARE hive: `pellomarch-cli list` of it as a
// whole process, which opens the hive for the first time, against hivexget of the Run key as a
// process; and one Add (a value set through the registry functions, the hive committed whole,
// flushed and renamed) against copying the hive with a flush and a rename.

#include "Files.h"

#include "win/Registry.h"

#include "Process.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <hivex.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path g_root = fs::path(PELLOMARCH_BENCH_DIR) / "hive-sample";
const fs::path g_hive = g_root / "Windows/System32/config/SOFTWARE";
constexpr std::size_t TargetSize = 100u << 20;

std::vector<char> utf16(const std::string& text)
{
    std::vector<char> out;
    for (char c : text) {
        out.push_back(c);
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

// A hive of some 100 MB: vendors' keys of a thousand-byte values each, and a Run key of 20 values.
// Made through hivex from an empty hive that hivexsh writes, once per build folder.
bool makeSample()
{
    if (fs::exists(g_hive) && fs::file_size(g_hive) >= TargetSize)
        return true;
    fs::create_directories(g_hive.parent_path());
    // hivexsh cannot make a new hive; take the empty one the fuzzers' corpus keeps.
    fs::copy_file(fs::path(PELLOMARCH_SOURCE_DIR) / "fuzz/corpus/hive/empty.hive", g_hive, fs::copy_options::overwrite_existing);
    hive_h* h = hivex_open(g_hive.c_str(), HIVEX_OPEN_WRITE);
    if (!h)
        return false;
    hive_node_h root = hivex_root(h);
    std::vector<char> blob(1000, 'b');
    for (int vendor = 0; vendor < 2100; ++vendor) {
        hive_node_h key = hivex_node_add_child(h, root, ("Vendor" + std::to_string(vendor)).c_str());
        std::vector<std::string> names;
        std::vector<hive_set_value> values;
        for (int v = 0; v < 50; ++v)
            names.push_back("Setting" + std::to_string(v));
        for (auto& name : names)
            values.push_back({name.data(), hive_t_REG_BINARY, blob.size(), blob.data()});
        if (!key || hivex_node_set_values(h, key, values.size(), values.data(), 0) != 0)
            return false;
    }
    hive_node_h node = root;
    for (const char* part : {"Microsoft", "Windows", "CurrentVersion", "Run"})
        node = hivex_node_add_child(h, node, part);
    std::vector<std::string> names;
    std::vector<std::vector<char>> texts;
    for (int i = 0; i < 20; ++i) {
        names.push_back("Program" + std::to_string(i));
        texts.push_back(utf16("C:\\Program Files\\Program" + std::to_string(i) + "\\run.exe"));
    }
    std::vector<hive_set_value> run;
    for (int i = 0; i < 20; ++i)
        run.push_back({names[i].data(), hive_t_REG_SZ, texts[i].size(), texts[i].data()});
    bool ok = node && hivex_node_set_values(h, node, run.size(), run.data(), 0) == 0 && hivex_commit(h, nullptr, 0) == 0;
    hivex_close(h);
    return ok;
}

// The journal and the writers' records go to a folder of the benchmark's own, not the user's.
void useStateFolder()
{
    ::setenv("XDG_STATE_HOME", (g_root.parent_path() / "hive-state").c_str(), 1);
}

void timeProcess(benchmark::State& state, const bench_support::Command& command)
{
    if (!makeSample()) {
        state.SkipWithError("the sample hive could not be made");
        return;
    }
    useStateFolder();
    bench_support::timeRun(state, [&] { return command; });
}

void BM_CliListHive(benchmark::State& state)
{
    timeProcess(state, {PELLOMARCH_CLI, "list", "--prefix", g_root.string()});
}
BENCHMARK(BM_CliListHive)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HivexgetRunKeyProcess(benchmark::State& state)
{
    timeProcess(state, {"hivexget", g_hive.string(), "Microsoft\\Windows\\CurrentVersion\\Run"});
}
BENCHMARK(BM_HivexgetRunKeyProcess)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HiveAdd(benchmark::State& state)
{
    if (!makeSample()) {
        state.SkipWithError("the sample hive could not be made");
        return;
    }
    ::setenv("PELLOMARCH_ROOT", g_root.c_str(), 1);
    useStateFolder();
    const char path[] = "C:\\Tools\\added.exe";
    int n = 0;
    for (auto _ : state) {
        HKEY key = nullptr;
        std::string name = "Added" + std::to_string(n++ % 4);
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS
            || RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path) != ERROR_SUCCESS) {
            state.SkipWithError("Add failed");
            return;
        }
        RegCloseKey(key);
        // The next Add must write again: the same value set twice writes nothing.
        state.PauseTiming();
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_ALL_ACCESS, &key);
        RegDeleteValueA(key, name.c_str());
        RegCloseKey(key);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HiveAdd)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_CopyHiveDurably(benchmark::State& state)
{
    if (!makeSample()) {
        state.SkipWithError("the sample hive could not be made");
        return;
    }
    for (auto _ : state)
        if (!bench_support::copyDurably(g_hive)) {
            state.SkipWithError("copy failed");
            return;
        }
    fs::remove(g_hive.parent_path() / "copy.reg");
}
BENCHMARK(BM_CopyHiveDurably)->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace

BENCHMARK_MAIN();
