// The program list's two listings against the raw cost of reading their sources: a real Wine
// system.reg with N Run values, and a startup folder with N files.
//
// Heap per row is the heap the list holds per row once filled (records and the control's entry);
// names and paths are short enough to live inside their strings (at most 15 bytes), so no string
// buffer is counted.

#include "Files.h"
#include "ListWindow.h"
#include "WinePrefix.h"

#include "list/PList.h"
#include "machine/MachineRoot.h"
#include "win/FileApi.h"
#include "win/Registry.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace bench_support;

namespace {

const char* const kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
std::filesystem::path g_prefix;
std::string g_baseRegistry;

void MakePrefix()
{
    g_prefix = bootWinePrefix("list", WineServer::Awaited);
    g_baseRegistry = readWhole(g_prefix / "system.reg");
    setenv("PELLOMARCH_ROOT", g_prefix.c_str(), 1);
    machine::MachineRoot::reset();
}

// The prefix's own system.reg with N values in its Run key.
void PrepareRunValues(int n)
{
    static int prepared = -1;
    if (prepared == n)
        return;
    const std::string header = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run]";
    std::size_t at = g_baseRegistry.find(header);
    if (at == std::string::npos)
        throw std::runtime_error("no Run key in system.reg");
    at = g_baseRegistry.find('\n', at) + 1;
    if (g_baseRegistry.compare(at, 6, "#time=") == 0)
        at = g_baseRegistry.find('\n', at) + 1;
    std::string values;
    char line[64];
    for (int i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "\"Program%06d\"=\"C:\\\\p\\\\%06d.exe\"\n", i, i);
        values += line;
    }
    std::string text = g_baseRegistry;
    text.insert(at, values);
    std::ofstream(g_prefix / "system.reg", std::ios::binary | std::ios::trunc) << text;
    prepared = n;
}

std::filesystem::path StartupFolder()
{
    return g_prefix / "drive_c" / "windows" / "Start Menu" / "Programs" / "StartUp";
}

void PrepareStartupFiles(int n)
{
    static int prepared = -1;
    if (prepared == n)
        return;
    std::filesystem::remove_all(StartupFolder());
    makeEmptyFiles(StartupFolder(), n, "P%06d.Lnk");
    prepared = n;
}

void RawRunKey(benchmark::State& state)
{
    PrepareRunValues(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        HKEY hKey = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS) {
            state.SkipWithError("cannot open the Run key");
            return;
        }
        DWORD count = 0;
        RegQueryInfoKeyA(hKey, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                         nullptr);
        char name[128];
        for (DWORD i = 0; i < count; ++i) {
            DWORD length = sizeof name;
            RegEnumValueA(hKey, i, name, &length, nullptr, nullptr, nullptr, nullptr);
            DWORD size = 0;
            RegQueryValueExA(hKey, name, nullptr, nullptr, nullptr, &size);
            std::unique_ptr<BYTE[]> data(new BYTE[size + 1]);
            RegQueryValueExA(hKey, name, nullptr, nullptr, data.get(), &size);
            benchmark::DoNotOptimize(data.get());
        }
        RegCloseKey(hKey);
        if (count != state.range(0))
            state.SkipWithError("wrong number of values");
    }
}

void RawStartupFolder(benchmark::State& state)
{
    PrepareStartupFiles(static_cast<int>(state.range(0)));
    const std::string pattern = "C:\\windows\\startm~1\\programs\\startup\\*.*";
    for (auto _ : state) {
        WIN32_FIND_DATAA data;
        HANDLE hFind = FindFirstFileA(pattern.c_str(), &data);
        if (hFind == INVALID_HANDLE_VALUE) {
            state.SkipWithError("no startup folder");
            return;
        }
        int files = 0;
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                ++files;
            benchmark::DoNotOptimize(data.cFileName[0]);
        } while (FindNextFileA(hFind, &data));
        FindClose(hFind);
        if (files != state.range(0))
            state.SkipWithError("wrong number of files");
    }
}

void ShowCategory(benchmark::State& state, const char* category, void (*prepare)(int))
{
    const int n = static_cast<int>(state.range(0));
    prepare(n);
    ListWindow window;
    CPList* pList = window.List();

    // The first listing also fills the registry's cache of the file, which is no cost of the rows.
    pList->ShowCategory(category);
    pList->ShowCategory("");
    const std::size_t empty = mallinfo2().uordblks;
    pList->ShowCategory(category);
    const std::size_t full = mallinfo2().uordblks;
    if (pList->GetListCtrl().GetItemCount() != n) {
        state.SkipWithError("wrong number of rows");
        return;
    }
    for (auto _ : state)
        pList->ShowCategory(category);
    state.counters["heap_per_row"] = static_cast<double>(full - empty) / n;
    state.counters["ProgramEntry"] = sizeof(ProgramEntry);
}

void ListRunKey(benchmark::State& state)
{
    ShowCategory(state, "Registry", PrepareRunValues);
}

void ListStartupFolder(benchmark::State& state)
{
    ShowCategory(state, "Startup", PrepareStartupFiles);
}

} // namespace

BENCHMARK(RawRunKey)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ListRunKey)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(RawStartupFolder)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ListStartupFolder)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    AfxOleSetUserCtrl(TRUE);
    MakePrefix();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_prefix);
    return 0;
}
