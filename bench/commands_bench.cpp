// The Add (Registry) and Remove commands on a real Wine system.reg, against the least a durable
// change of that file costs: copying it, flushing the copy and renaming it over the old one. Remove
// goes for one row, and for K of 100,000 rows from the Yes in its question to the list painted
// without them (against a copy of that larger file from its bytes in memory).
//
// The commands run whole, with their file dialog and boxes answered through the widgets as soon
// as they show (the tests' hand, looking at every turn of the event loop); the "store" figures
// leave the widgets out and time the registry calls the commands make and the list's refill after
// them.

#include "Files.h"
#include "ListWindow.h"
#include "ModalHand.h"
#include "WinePrefix.h"

#include "list/PList.h"
#include "machine/root/MachineRoot.h"
#include "win/Registry.h"

#include <QApplication>
#include <QMessageBox>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace bench_support;
using namespace testing_support;

namespace {

const char* const kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kProgram[] = "C:\\Tools\\Backup.Agent.exe";
std::filesystem::path g_prefix;
const char kUnanswered[] = "a window came that was not planned for";

// Sets the value, each time with other data than the last, so that every call is a change.
bool SetRunValue()
{
    static const char* const paths[] = {kProgram, "C:\\Tools\\Backup.Agent.EXE"};
    static int turn = 0;
    const char* path = paths[turn ^= 1];
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS)
        return false;
    LONG result = RegSetValueExA(hKey, "Backup.Agent", 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                                 static_cast<DWORD>(std::strlen(path) + 1));
    RegCloseKey(hKey);
    return result == ERROR_SUCCESS;
}

bool DeleteRunValue()
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS)
        return false;
    LONG result = RegDeleteValueA(hKey, "Backup.Agent");
    RegCloseKey(hKey);
    return result == ERROR_SUCCESS;
}

bool SelectOnlyRow(CPList* pList, const char* name)
{
    CListCtrl& list = pList->GetListCtrl();
    list.SetItemState(-1, 0, LVIS_SELECTED);
    for (int i = 0; i < list.GetItemCount(); ++i) {
        if (list.GetItemText(i, 0) == name) {
            list.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
            return true;
        }
    }
    return false;
}

// The prefix's system.reg as booted, and with the 100,000 values the Remove of many rows runs on.
std::string g_booted;
constexpr int kManyRows = 100000;

const std::string& ManyRowsFile()
{
    static const std::string text = [] {
        std::string values;
        char line[64];
        for (int i = 0; i < kManyRows; ++i) {
            std::snprintf(line, sizeof line, "\"Program%06d\"=\"C:\\\\p\\\\%06d.exe\"\n", i, i);
            values += line;
        }
        return withRunValues(g_booted, values);
    }();
    return text;
}

void BM_CopyFlushRename(benchmark::State& state)
{
    const auto file = g_prefix / "system.reg";
    for (auto _ : state)
        if (!copyDurably(file))
            state.SkipWithError("copy failed");
    std::filesystem::remove(g_prefix / "copy.reg");
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}

// A copy of the file with the 100,000 values made from its bytes kept in memory, as the window keeps
// the file's parse.
void BM_WriteKeptFile(benchmark::State& state)
{
    const auto file = g_prefix / "system.reg";
    for (auto _ : state)
        if (!writeDurably(file, ManyRowsFile()))
            state.SkipWithError("write failed");
    std::filesystem::remove(g_prefix / "copy.reg");
}

// The whole command: dialog, value written, box, refill. The value is taken out again between
// the runs, so that each one writes.
void BM_AddToRegistry(benchmark::State& state)
{
    ListWindow window;
    ModalHand hand({Type(kProgram), Press(QMessageBox::Ok)}, ModalHand::Ending::Repeat, 0);
    window.List()->ShowCategory("Registry");
    for (auto _ : state) {
        state.PauseTiming();
        DeleteRunValue();
        state.ResumeTiming();
        window.List()->OnAdd();
    }
    if (!hand.done())
        state.SkipWithError(kUnanswered);
    else if (!SelectOnlyRow(window.List(), "Backup.Agent"))
        state.SkipWithError("no row added");
}

// The whole command on one selected row: question, value deleted, refill.
void BM_RemoveOneRow(benchmark::State& state)
{
    ListWindow window;
    ModalHand hand({Press(QMessageBox::Yes)}, ModalHand::Ending::Repeat, 0);
    for (auto _ : state) {
        state.PauseTiming();
        bool ready = SetRunValue();
        window.List()->ShowCategory("Registry");
        ready = ready && SelectOnlyRow(window.List(), "Backup.Agent");
        state.ResumeTiming();
        if (!ready) {
            state.SkipWithError("no row to remove");
            return;
        }
        window.List()->OnRemove();
    }
    if (!hand.done())
        state.SkipWithError(kUnanswered);
    else if (SelectOnlyRow(window.List(), "Backup.Agent"))
        state.SkipWithError("the row was not removed");
}

// Add's file dialog alone, made, shown in "c:\" and answered as in the command.
void BM_AddFileDialog(benchmark::State& state)
{
    ListWindow window;
    ModalHand hand({Type(kProgram)}, ModalHand::Ending::Repeat, 0);
    for (auto _ : state) {
        CFileDialog dialog(TRUE, NULL, NULL, 0, NULL, NULL);
        dialog.m_ofn.lpstrInitialDir = "c:\\";
        dialog.m_ofn.lpstrTitle = "Add Program to Registry";
        if (dialog.DoModal() != IDOK) {
            state.SkipWithError("dialog cancelled");
            return;
        }
    }
}

// What Add does besides its widgets: open, set, close, refill.
void BM_AddStore(benchmark::State& state)
{
    ListWindow window;
    for (auto _ : state) {
        if (!SetRunValue()) {
            state.SkipWithError("set failed");
            return;
        }
        window.List()->ShowCategory("Registry");
    }
}

// What Remove does besides its widgets: open, delete, close, refill.
void BM_RemoveStore(benchmark::State& state)
{
    ListWindow window;
    for (auto _ : state) {
        state.PauseTiming();
        bool ready = SetRunValue();
        state.ResumeTiming();
        if (!ready || !DeleteRunValue()) {
            state.SkipWithError("delete failed");
            return;
        }
        window.List()->ShowCategory("Registry");
    }
}

// The window's Remove of K rows spread over 100,000, from the Yes in its question to the list
// painted without them. Each sample starts from the file with all the rows, written anew as
// another program would save it, listed, and the K rows selected, untimed.
void BM_RemoveOfManyRows(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const int step = kManyRows / count;
    ListWindow window;
    CPList* pList = window.List();
    CListCtrl& list = pList->GetListCtrl();
    std::chrono::steady_clock::time_point yes;
    ModalHand hand({Press(QMessageBox::Yes, [&] { yes = std::chrono::steady_clock::now(); })}, ModalHand::Ending::Repeat, 0);
    for (auto _ : state) {
        replaceFile(g_prefix / "system.reg", ManyRowsFile());
        pList->ShowCategory("Registry");
        const int rows = list.GetItemCount();
        int selected = 0;
        for (int i = 0; i < rows; ++i) {
            const CString name = list.GetItemText(i, 0);
            if (std::strncmp(name, "Program", 7) == 0 && std::atoi(static_cast<const char*>(name) + 7) % step == 0) {
                list.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
                ++selected;
            }
        }
        pList->OnRemove();
        window.PaintList();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - yes).count());
        if (selected != count || list.GetItemCount() != rows - count) {
            state.SkipWithError("the rows were not removed");
            break;
        }
    }
    if (!hand.done())
        state.SkipWithError(kUnanswered);
    replaceFile(g_prefix / "system.reg", g_booted);
    pList->ShowCategory("Registry");
}

// The journal of removals goes to a folder of the benchmark's own, not the user's.
std::filesystem::path g_state;

void MakePrefix()
{
    std::string state = (std::filesystem::temp_directory_path() / "pellomarch-bench-state-XXXXXX").string();
    if (!::mkdtemp(state.data()))
        std::abort();
    g_state = state;
    setenv("XDG_STATE_HOME", g_state.c_str(), 1);
    g_prefix = testing_support::bootWinePrefix("bench-commands", testing_support::ServerEnd::Killed);
    std::filesystem::create_directories(g_prefix / "drive_c" / "Tools");
    std::ofstream(g_prefix / "drive_c" / "Tools" / "Backup.Agent.exe") << "MZ";
    g_booted = readWhole(g_prefix / "system.reg");
    setenv("PELLOMARCH_ROOT", g_prefix.c_str(), 1);
    machine::MachineRoot::reset();
}

} // namespace

BENCHMARK(BM_CopyFlushRename)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteKeptFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddToRegistry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveOneRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddFileDialog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveOfManyRows)->Arg(100)->Arg(1000)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    MakePrefix();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    machine::MachineRoot::reset();
    std::filesystem::remove_all(g_prefix);
    std::filesystem::remove_all(g_state);
    return 0;
}
