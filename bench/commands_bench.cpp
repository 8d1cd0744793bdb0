// The Add (Registry) and Remove commands on a real Wine system.reg, against the least a durable
// change of that file costs: copying it, flushing the copy and renaming it over the old one. Remove
// goes for one row and for K rows, K in steps of ten.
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
#include "machine/registry/RegistryStore.h"
#include "win/Registry.h"

#include <QApplication>
#include <QMessageBox>
#include <benchmark/benchmark.h>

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

void BM_CopyFlushRename(benchmark::State& state)
{
    const auto file = g_prefix / "system.reg";
    for (auto _ : state)
        if (!copyDurably(file))
            state.SkipWithError("copy failed");
    std::filesystem::remove(g_prefix / "copy.reg");
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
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

// What Remove does besides its widgets for K selected rows: open, K deletions, close, refill.
void BM_RemoveStoreMany(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    ListWindow window;
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back("Program " + std::to_string(i));
    auto& store = machine::RegistryStore::forFile(g_prefix / "system.reg");
    std::vector<std::uint8_t> data;
    for (const char* c = kProgram;; ++c) {
        data.insert(data.end(), {static_cast<std::uint8_t>(*c), 0});
        if (!*c)
            break;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The K values go in with one write, as if another program had put them there.
        bool ready = store.update([&](machine::RegistryFile& file) {
            bool ok = true;
            for (const std::string& name : names)
                ok = ok && file.setValue(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                         {std::u16string(name.begin(), name.end()), REG_SZ, data},
                                         machine::RegistryTime::now());
            return ok;
        }) == machine::RegistryStore::Status::Ok;
        window.List()->ShowCategory("Registry");
        state.ResumeTiming();
        HKEY hKey = nullptr;
        ready = ready && RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, &hKey) == ERROR_SUCCESS;
        for (const std::string& name : names)
            ready = ready && RegDeleteValueA(hKey, name.c_str()) == ERROR_SUCCESS;
        RegCloseKey(hKey);
        window.List()->ShowCategory("Registry");
        if (!ready) {
            state.SkipWithError("remove failed");
            return;
        }
    }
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
    setenv("PELLOMARCH_ROOT", g_prefix.c_str(), 1);
    machine::MachineRoot::reset();
}

} // namespace

BENCHMARK(BM_CopyFlushRename)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddToRegistry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveOneRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddFileDialog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveStoreMany)->Arg(10)->Arg(100)->Arg(1000)->Iterations(10)->Unit(benchmark::kMillisecond);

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
