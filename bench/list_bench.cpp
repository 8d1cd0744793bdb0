// The program list's two listings on a real Wine prefix with N Run values (and a startup folder of
// N files): against the floors of a first listing (the file read and walked recording every key's
// line; read and searched for the Run key's line), and "Registry" clicked against a plain Qt list
// over a vector of the same rows, both painted.
//
// Heap per row is the heap the list holds per row once filled (records and the control's entry);
// names and paths are short enough to live inside their strings (at most 15 bytes), so no string
// buffer is counted.

#include "Files.h"
#include "ListWindow.h"
#include "QtRowsWindow.h"
#include "WinePrefix.h"

#include "list/PList.h"
#include "machine/root/MachineRoot.h"
#include "win/FileApi.h"
#include "win/Registry.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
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

std::filesystem::path g_prefix;
std::string g_baseRegistry;

void MakePrefix()
{
    g_prefix = testing_support::bootWinePrefix("bench-list", testing_support::ServerEnd::Awaited);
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
    std::string values;
    char line[64];
    for (int i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "\"Program%06d\"=\"C:\\\\p\\\\%06d.exe\"\n", i, i);
        values += line;
    }
    std::ofstream(g_prefix / "system.reg", std::ios::binary | std::ios::trunc) << withRunValues(g_baseRegistry, values);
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

void FloorWalk(benchmark::State& state)
{
    PrepareRunValues(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(readAndWalkKeyLines(g_prefix / "system.reg"));
}

void FloorSearch(benchmark::State& state)
{
    PrepareRunValues(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            readAndFindLine(g_prefix / "system.reg", "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run]"));
}

// The rows the Qt list shows, the names and paths the Run key holds, in a file of its own.
std::filesystem::path RowsFile(int n)
{
    const std::filesystem::path file = g_prefix / "qt-rows.txt";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    char line[64];
    for (int i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "Program%06d\tC:\\p\\%06d.exe\n", i, i);
        out << line;
    }
    return file;
}

// "Registry" clicked with the rows on screen: the list refilled from the kept parse and painted.
void ClickRegistry(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    PrepareRunValues(n);
    ListWindow window;
    CPList* pList = window.List();
    pList->ShowCategory("Registry");
    for (auto _ : state) {
        pList->ShowCategory("Registry");
        if (!window.PaintList()) {
            state.SkipWithError("the list is no scroll area");
            return;
        }
    }
    if (pList->GetListCtrl().GetItemCount() != n)
        state.SkipWithError("wrong number of rows");
}

// The same in a plain Qt list whose rows stay in memory, as ours keeps the file's parse: the model
// given them anew (a copy of the vector, its strings shared) and painted.
void QtClick(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const Rows rows = readRows(QString::fromStdString(RowsFile(n).string()));
    QtRowsWindow window;
    window.show();
    window.setRows(rows);
    for (auto _ : state) {
        window.setRows(rows);
        window.list()->viewport()->repaint();
    }
    if (window.list()->model()->rowCount() != n)
        state.SkipWithError("wrong number of rows");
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

// A first listing: the file changed (for the registry: a new time stamp) before each.
void ListRunKeyChangedFile(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    PrepareRunValues(n);
    ListWindow window;
    CPList* pList = window.List();
    const auto file = g_prefix / "system.reg";
    long long tick = 0;
    for (auto _ : state) {
        state.PauseTiming();
        timespec times[2] = {{2000000 + ++tick, 0}, {2000000 + tick, 0}};
        ::utimensat(AT_FDCWD, file.c_str(), times, 0);
        state.ResumeTiming();
        pList->ShowCategory("Registry");
    }
    if (pList->GetListCtrl().GetItemCount() != n)
        state.SkipWithError("wrong number of rows");
}

void ListStartupFolder(benchmark::State& state)
{
    ShowCategory(state, "Startup", PrepareStartupFiles);
}

} // namespace

BENCHMARK(FloorWalk)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorSearch)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ListRunKey)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ListRunKeyChangedFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ClickRegistry)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(QtClick)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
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
