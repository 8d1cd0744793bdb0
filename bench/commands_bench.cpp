// The Add (Registry) and Remove commands on one row of a real Wine system.reg, against the least a
// durable change of that file costs: copying it, flushing the copy and renaming it over the old one.
//
// The commands run whole, with their file dialog and boxes answered through the widgets as soon
// as they show; the "store" figures leave the widgets out and time the registry calls the
// commands make and the list's refill after them.

#include "app/PellomarchDoc.h"
#include "list/PList.h"
#include "machine/MachineRoot.h"
#include "win/Registry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

const char* const kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kProgram[] = "C:\\Tools\\Backup.Agent.exe";
std::filesystem::path g_prefix;

// A top-level window holding one program list over a document.
struct Window {
    Window()
    {
        pDoc = static_cast<CPellomarchDoc*>(RUNTIME_CLASS(CPellomarchDoc)->CreateObject());
        pDoc->m_bAutoDelete = FALSE;
        CCreateContext context;
        context.m_pCurrentDoc = pDoc;
        pFrame = new CWnd;
        pList = static_cast<CPList*>(RUNTIME_CLASS(CPList)->CreateObject());
        if (!pFrame->CreateEx(0, nullptr, "Pellomarch", WS_OVERLAPPEDWINDOW, RECT{0, 0, 640, 400}, nullptr, 0)
            || !pList->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, RECT{0, 0, 640, 400}, pFrame, AFX_IDW_PANE_FIRST,
                              &context))
            throw std::runtime_error("no window");
        pFrame->ShowWindow(SW_SHOW);
    }
    ~Window()
    {
        pFrame->DestroyWindow();
        delete pFrame;
        delete pDoc;
    }
    CPellomarchDoc* pDoc;
    CWnd* pFrame;
    CPList* pList;
};

// Answers every modal window the moment the event loop is idle: the file dialog with the
// program's path, a box with its OK or Yes button.
class Answerer {
public:
    Answerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(0);
    }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_answered || !modal->isVisible())
            return;
        m_answered = modal;
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
                if (edit->isVisible()) {
                    edit->setText(kProgram);
                    QTest::keyClick(edit, Qt::Key_Return);
                    return;
                }
            }
            dialog->reject();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            QAbstractButton* button = box->button(QMessageBox::Yes);
            if (!button)
                button = box->button(QMessageBox::Ok);
            button->click();
        }
    }

    QPointer<QWidget> m_answered;
    QTimer m_timer;
};

bool SetRunValue()
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS)
        return false;
    LONG result = RegSetValueExA(hKey, "Backup.Agent", 0, REG_SZ, reinterpret_cast<const BYTE*>(kProgram),
                                 sizeof kProgram);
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

std::string ReadWhole(const std::filesystem::path& file)
{
    std::string bytes;
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        throw std::runtime_error("cannot read " + file.string());
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

void BM_CopyFlushRename(benchmark::State& state)
{
    const auto file = g_prefix / "system.reg";
    const auto temp = g_prefix / "copy.tmp";
    const auto target = g_prefix / "copy.reg";
    for (auto _ : state) {
        std::string bytes = ReadWhole(file);
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())
                  && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
        int dir = ::open(g_prefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = ok && dir >= 0 && ::fsync(dir) == 0;
        if (dir >= 0)
            ::close(dir);
        if (!ok)
            state.SkipWithError("copy failed");
    }
    std::filesystem::remove(target);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}

// The whole command: dialog, value written (replacing the last run's), box, refill.
void BM_AddToRegistry(benchmark::State& state)
{
    Window window;
    Answerer answerer;
    window.pList->ShowCategory("Registry");
    for (auto _ : state)
        window.pList->OnAdd();
    if (!SelectOnlyRow(window.pList, "Backup.Agent"))
        state.SkipWithError("no row added");
}

// The whole command on one selected row: question, value deleted, refill.
void BM_RemoveOneRow(benchmark::State& state)
{
    Window window;
    Answerer answerer;
    for (auto _ : state) {
        state.PauseTiming();
        bool ready = SetRunValue();
        window.pList->ShowCategory("Registry");
        ready = ready && SelectOnlyRow(window.pList, "Backup.Agent");
        state.ResumeTiming();
        if (!ready) {
            state.SkipWithError("no row to remove");
            return;
        }
        window.pList->OnRemove();
    }
    if (SelectOnlyRow(window.pList, "Backup.Agent"))
        state.SkipWithError("the row was not removed");
}

// Add's file dialog alone, made, shown in "c:\" and answered as in the command.
void BM_AddFileDialog(benchmark::State& state)
{
    Window window;
    Answerer answerer;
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
    Window window;
    for (auto _ : state) {
        if (!SetRunValue()) {
            state.SkipWithError("set failed");
            return;
        }
        window.pList->ShowCategory("Registry");
    }
}

// What Remove does besides its widgets: open, delete, close, refill.
void BM_RemoveStore(benchmark::State& state)
{
    Window window;
    for (auto _ : state) {
        state.PauseTiming();
        bool ready = SetRunValue();
        state.ResumeTiming();
        if (!ready || !DeleteRunValue()) {
            state.SkipWithError("delete failed");
            return;
        }
        window.pList->ShowCategory("Registry");
    }
}

void MakePrefix()
{
    char pattern[] = "/tmp/pellomarch-bench-commands-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp");
    g_prefix = pattern;
    const std::string env = "WINEPREFIX='" + g_prefix.string() + "' WINEDLLOVERRIDES='mscoree,mshtml=' WINEDEBUG=-all ";
    if (std::system((env + "wineboot -i >/dev/null 2>&1; " + env + "wineserver -k; " + env + "wineserver -w").c_str())
            != 0
        || !std::filesystem::exists(g_prefix / "system.reg"))
        throw std::runtime_error("wineboot -i failed");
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
    return 0;
}
