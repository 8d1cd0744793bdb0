// A real `wineboot -i` prefix with its Wine server running for both sides, as while a Wine program
// runs: what a user who has no Pellomarch would run, `wine reg query` of the Run key and one
// `wine reg add`, against the shipped command line's `list`, `add`, `disable`, `enable` and
// `remove` of one entry, and against the window's Add from the Return in its file dialog to the
// list painted with the new row. Each command line sample is one whole process; every set gives
// new data, as a set of the bytes already there writes nothing. A sample with no server running,
// or with more than one, fails the benchmark: both sides must meet the same server.

#include "ListWindow.h"
#include "ModalHand.h"
#include "Process.h"
#include "WinePrefix.h"

#include "list/PList.h"
#include "machine/root/MachineRoot.h"
#include "win/Registry.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using bench_support::Command;

const char WineRunKey[] = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char RunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const char Program[] = "C:\\Tools\\Backup.Agent.exe";
constexpr int RunValues = 10;
fs::path g_prefix;

bool oneServer()
{
    return testing_support::runningServers(g_prefix) == 1;
}

// Times the runs that `next` gives, each checked to meet the one server.
void timeWithServer(benchmark::State& state, const std::function<Command()>& next)
{
    if (!oneServer()) {
        state.SkipWithError("the prefix's Wine server is not running");
        return;
    }
    bench_support::timeRun(state, next);
    if (!oneServer())
        state.SkipWithError("the prefix's Wine server ended during the samples");
}

Command cli(std::initializer_list<std::string> words)
{
    Command command{PELLOMARCH_CLI, *words.begin(), "--prefix", g_prefix.string()};
    command.insert(command.end(), words.begin() + 1, words.end());
    return command;
}

std::string numbered(const char* stem, int turn)
{
    return stem + std::to_string(turn);
}

void WineRegQuery(benchmark::State& state)
{
    timeWithServer(state, [] { return Command{"wine", "reg", "query", WineRunKey}; });
}

void WineRegAdd(benchmark::State& state)
{
    static int turn = 0;
    timeWithServer(state, [] {
        return Command{"wine", "reg", "add", WineRunKey, "/v", "Peer", "/t", "REG_SZ", "/d", numbered("C:\\Tools\\Peer", turn++) + ".exe", "/f"};
    });
}

void CliList(benchmark::State& state)
{
    timeWithServer(state, [] { return cli({"list"}); });
}

// The four changes follow each other: add makes Added0, Added1, ... which disable, enable and
// remove then take in the same order, so that each sample changes an entry that is there.
void CliChange(benchmark::State& state, const char* command)
{
    static std::map<std::string, int> turns;
    timeWithServer(state, [command] {
        const std::string name = numbered("Added", turns[command]++);
        if (std::string(command) == "add")
            return cli({"add", "hklm-run", name, numbered("C:\\Tools\\added", turns[command]) + ".exe"});
        return cli({command, "hklm-run/" + name});
    });
}
void CliAdd(benchmark::State& state) { CliChange(state, "add"); }
void CliDisable(benchmark::State& state) { CliChange(state, "disable"); }
void CliEnable(benchmark::State& state) { CliChange(state, "enable"); }
void CliRemove(benchmark::State& state) { CliChange(state, "remove"); }

bool HasRow(CPList* pList, const char* name)
{
    CListCtrl& list = pList->GetListCtrl();
    for (int i = 0; i < list.GetItemCount(); ++i)
        if (list.GetItemText(i, 0) == name)
            return true;
    return false;
}

bool DeleteAddedValue()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return false;
    RegDeleteValueA(key, "Backup.Agent");
    return RegCloseKey(key) == ERROR_SUCCESS;
}

// The window's Add: from the Return in its file dialog, through its box (answered at once), to the
// list painted with the row. The value is taken out again between the samples, untimed.
void WindowAdd(benchmark::State& state)
{
    if (!oneServer()) {
        state.SkipWithError("the prefix's Wine server is not running");
        return;
    }
    bench_support::ListWindow window;
    CPList* pList = window.List();
    pList->ShowCategory("Registry");
    std::chrono::steady_clock::time_point returned;
    testing_support::ModalHand hand({testing_support::Type(Program, [&] { returned = std::chrono::steady_clock::now(); }),
                                     testing_support::Press(QMessageBox::Ok)},
                                    testing_support::ModalHand::Ending::Repeat, 0);
    for (auto _ : state) {
        if (!DeleteAddedValue()) {
            state.SkipWithError("the added value could not be taken out");
            return;
        }
        pList->ShowCategory("Registry");
        pList->OnAdd();
        window.PaintList();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - returned).count());
        if (!HasRow(pList, "Backup.Agent")) {
            state.SkipWithError("the list shows no added row");
            return;
        }
    }
    if (!hand.done())
        state.SkipWithError("a window came that was not planned for");
    else if (!oneServer())
        state.SkipWithError("the prefix's Wine server ended during the samples");
}

// The prefix, its Run key holding RunValues programs, and a server that stays until killed, so
// that no sample pays for a server's start.
void makePrefix()
{
    g_prefix = testing_support::bootWinePrefix("bench-peers", testing_support::ServerEnd::Awaited);
    setenv("WINEPREFIX", g_prefix.c_str(), 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    setenv("WINEDEBUG", "-all", 1);
    unsetenv("PELLOMARCH_ROOT");
    for (int i = 0; i < RunValues; ++i) {
        const std::string name = "Program " + std::to_string(i);
        bench_support::runQuietly({"wine", "reg", "add", WineRunKey, "/v", name, "/d", "C:\\Program Files\\Vendor\\" + name + ".exe", "/f"});
    }
    fs::create_directories(g_prefix / "drive_c/Tools");
    std::ofstream(g_prefix / "drive_c/Tools/Backup.Agent.exe") << "MZ";
    bench_support::runQuietly({"wineserver", "-w"});
    bench_support::runQuietly({"wineserver", "-p"});
    testing_support::waitUntil(oneServer);
    machine::MachineRoot::reset();
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::string folder = (fs::temp_directory_path() / "pellomarch-bench-peers-state-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        return 1;
    setenv("XDG_STATE_HOME", folder.c_str(), 1);
    makePrefix();

    // Each figure is the median of five single runs: a server's answers vary more than a file's.
    const auto samples = [](benchmark::internal::Benchmark* bench) {
        bench->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
    };
    samples(benchmark::RegisterBenchmark("peers/wine_reg_query", WineRegQuery));
    samples(benchmark::RegisterBenchmark("peers/cli_list", CliList));
    samples(benchmark::RegisterBenchmark("peers/wine_reg_add", WineRegAdd));
    samples(benchmark::RegisterBenchmark("peers/cli_add", CliAdd));
    samples(benchmark::RegisterBenchmark("peers/cli_disable", CliDisable));
    samples(benchmark::RegisterBenchmark("peers/cli_enable", CliEnable));
    samples(benchmark::RegisterBenchmark("peers/cli_remove", CliRemove));
    samples(benchmark::RegisterBenchmark("peers/window_add", WindowAdd));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    bench_support::runQuietly({"wineserver", "-k"});
    fs::remove_all(g_prefix);
    fs::remove_all(folder);
    return 0;
}
