// Start-up where OLE cannot be initialised: the machine root can be neither opened nor created,
// or WINEPREFIX names no prefix. Each kind of root runs in a process of its own (the root is found
// once per process, and a root that refuses to be written needs a user other than root): first the
// platform's box naming the folder and the reason, then the program's own box, then the start ends
// without a window, with a failing status, having made nothing.

#include "ModalHand.h"

#include "app/Pellomarch.h"
#include "machine/root/MachineRoot.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern QTemporaryDir* g_testDir;

using namespace testing_support;

namespace {

// Every modal box shown while run runs (the two of a failed start), answered with its OK.
std::vector<Seen> AnswerBoxes(const std::function<void()>& run)
{
    ModalHand hand({Press(QMessageBox::Ok), Press(QMessageBox::Ok)});
    run();
    return hand.seen();
}

enum class User {
    Root,
    Nobody,   // root bypasses permission bits
    Unlisted, // no entry in the user database, so no home folder to fall back on
};

// Real and effective ids, keeping root as the saved one so that the test can take it back.
bool BecomeUser(User user)
{
    const uid_t id = user == User::Nobody ? 65534 : 54321;
    return user == User::Root
        || (setgroups(0, nullptr) == 0 && setresgid(id, id, 0) == 0 && setresuid(id, id, 0) == 0);
}

void BecomeRootAgain()
{
    if (setresuid(0, 0, 0) != 0 || setresgid(0, 0, 0) != 0)
        std::abort();
}

struct RootKind {
    const char* name;
    User user;
    // Makes the root of this kind below dir; returns the folder the box is to name, or empty when
    // no folder is set at all.
    std::function<QString(const QDir& dir)> make;
    // The reason the box gives, %1 standing for the folder.
    const char* reason;
    const char* variable = "PELLOMARCH_ROOT";
};

const RootKind kKinds[] = {
    {"a file", User::Root,
     [](const QDir& dir) {
         QFile(dir.filePath("root")).open(QIODevice::WriteOnly);
         return dir.filePath("root");
     },
     "The machine folder %1 cannot be opened: Not a directory"},
    {"a FIFO", User::Root,
     [](const QDir& dir) {
         mkfifo(dir.filePath("root").toLocal8Bit().constData(), 0600);
         return dir.filePath("root");
     },
     "The machine folder %1 cannot be opened: Not a directory"},
    {"below a file", User::Root,
     [](const QDir& dir) {
         QFile(dir.filePath("file")).open(QIODevice::WriteOnly);
         return dir.filePath("file/machine");
     },
     "The machine folder %1 cannot be opened: Not a directory"},
    {"in a folder without write access", User::Nobody,
     [](const QDir& dir) {
         dir.mkdir("locked");
         chmod(dir.filePath("locked").toLocal8Bit().constData(), 0555);
         chmod(dir.path().toLocal8Bit().constData(), 0755);
         return dir.filePath("locked/machine");
     },
     "The machine folder %1 cannot be created: Permission denied"},
    {"no root and no home", User::Unlisted, [](const QDir&) { return QString(); },
     "No machine folder: neither PELLOMARCH_ROOT, WINEPREFIX, XDG_DATA_HOME nor HOME is set"},
    {"a mistyped WINEPREFIX", User::Root, [](const QDir& dir) { return dir.filePath("typo"); },
     "The folder %1 that WINEPREFIX names does not exist", "WINEPREFIX"},
    {"a WINEPREFIX without system.reg", User::Root,
     [](const QDir& dir) {
         dir.mkpath("not-a-prefix/drive_c");
         return dir.filePath("not-a-prefix");
     },
     "The folder %1 that WINEPREFIX names holds no system.reg: it is no Wine prefix", "WINEPREFIX"},
};

// Every entry below dir, to show that a failed start made nothing.
QStringList Entries(const QDir& dir)
{
    QStringList entries;
    QDirIterator it(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    entries.sort();
    return entries;
}

// In the child: the start with the root of kind, its boxes, and whether they are what they should
// be (exit status 0), with the boxes on standard error either way.
[[noreturn]] void StartWith(const RootKind& kind)
{
    const QDir dir(g_testDir->path());
    const QString folder = kind.make(dir);
    for (const char* name : {"PELLOMARCH_ROOT", "WINEPREFIX", "XDG_DATA_HOME", "HOME"})
        unsetenv(name);
    if (!folder.isEmpty())
        setenv(kind.variable, folder.toLocal8Bit().constData(), 1);
    machine::MachineRoot::reset();
    const QStringList before = Entries(dir);

    if (!BecomeUser(kind.user)) {
        std::perror("cannot change user");
        std::exit(2);
    }
    BOOL started = TRUE;
    const std::vector<Seen> boxes = AnswerBoxes([&] { started = theApp.InitInstance(); });
    BecomeRootAgain();
    const int status = theApp.ExitInstance();

    const QString reason = QString::fromLatin1(kind.reason).arg(folder);
    bool good = !started && AfxGetMainWnd() == nullptr && boxes.size() == 2 && status != 0 && Entries(dir) == before;
    if (good) {
        const Seen& platform = boxes[0];
        good = platform.kind == Seen::Box && platform.title.endsWith(" - System Error")
            && platform.icon == QMessageBox::Critical && platform.buttonTexts.size() == 1
            && platform.text == "The Windows machine that this program works on cannot be used.\n\n" + reason;
        const Seen& program = boxes[1];
        good = good && program.kind == Seen::Box && program.title == "Pellomarch" && program.icon == QMessageBox::Warning
            && program.buttonTexts.size() == 1
            && program.text == "OLE initialization failed.  Make sure that the OLE libraries are the correct version.";
    }
    std::fprintf(stderr, "expected reason: %s\nstarted: %d, status %d, %zu boxes, made: %s\n", qPrintable(reason), started,
                 status, boxes.size(), qPrintable(QStringList(Entries(dir)).join(' ')));
    for (const Seen& box : boxes)
        std::fprintf(stderr, "box [%s] kind %d icon %d, %lld buttons: %s\n", qPrintable(box.title), box.kind, box.icon,
                     static_cast<long long>(box.buttonTexts.size()), qPrintable(box.text));
    std::fflush(stderr);
    std::exit(good ? 0 : 1);
}

TEST(OleInitFailure, ThePlatformNamesTheFolderAndTheReasonThenTheProgramSaysOleFailed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const RootKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        EXPECT_EXIT(StartWith(kind), ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
