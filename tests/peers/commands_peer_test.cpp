// What the Add and Remove commands leave behind, read by programs no one here wrote: lnkinfo reads
// the link that Add made, and in a prefix made by wineboot, Wine runs the programs that Add put in
// the user's StartUp folder and in the Run key, and no longer runs what Remove took out.

#include "EventPump.h"
#include "ModalHand.h"
#include "Shell.h"
#include "WinePrefix.h"
#include "testframe.h"
#include "testframe_support.h"

#include "list/PList.h"
#include "machine/root/MachineRoot.h"
#include "machine/live/WineServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// Runs a command of the list with its windows answered; succeeds when every answer was used and
// no window came unasked, and otherwise tells what showed.
testing::AssertionResult Answered(CPList* pList, void (CPList::*command)(), std::vector<Step> steps)
{
    ModalHand hand(std::move(steps));
    (pList->*command)();
    pumpEvents();
    if (hand.done())
        return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "windows shown:";
    for (const Seen& seen : hand.seen())
        failure << "\n  " << (seen.kind == Seen::Unexpected ? "unexpected " : "") << '"' << seen.title.toStdString()
                << "\" " << seen.text.toStdString();
    return failure;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Selects the one row of a category that shows `name`.
std::string hostUser()
{
    const passwd* entry = ::getpwuid(::getuid());
    return entry ? entry->pw_name : "";
}

TEST(CommandsPeerTest, LnkinfoReadsTheLinkThatAddMade)
{
    if (!installed("lnkinfo"))
        GTEST_SKIP() << "lnkinfo (liblnk-utils) is not installed";
    TempRoot root;
    const fs::path drive = root.folder() / "drive_c";
    TestWindow window;
    window.List()->ShowCategory("Startup");

    struct Case {
        const char* file; // below C:\ .
        const char* typed;
        const char* link;
    };
    const Case cases[] = {
        {"Tools/Backup.Agent.exe", "C:\\Tools\\Backup.Agent.exe", "Backup.Agent.Lnk"},
        {"Program Files/Notes/notes.exe", "C:\\Program Files\\Notes\\notes.exe", "notes.Lnk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        fs::create_directories((drive / c.file).parent_path());
        writeFile(drive / c.file, "MZ");
        ASSERT_TRUE(Answered(window.List(), &CPList::OnAdd, {Type(c.typed)}));

        ShellOutput info = runShell("lnkinfo " + shellQuoted(root.startupFolder() / c.link));
        EXPECT_EQ(info.status, 0) << info.text;
        EXPECT_NE(info.text.find(std::string("Local path\t\t\t: ") + c.typed + "\n"), std::string::npos) << info.text;
        EXPECT_NE(info.text.find(std::string("Description\t\t\t: ") + c.link + "\n"), std::string::npos) << info.text;
    }
}

// One prefix for the three checks, since making it is what takes the time.
TEST(CommandsPeerTest, WineRunsWhatAddPutInTheStartupSet)
{
    if (!installed("wine") || !installed("wineboot") || !installed("wineserver"))
        GTEST_SKIP() << "Wine is not installed";
    TestFolder folder("commands-wine");
    const fs::path prefix = folder.path() / "prefix";
    ASSERT_TRUE(makeWinePrefix(prefix));
    const std::string env = wineEnv(prefix);
    WineServerStop stop(prefix);

    setenv("PELLOMARCH_ROOT", prefix.c_str(), 1);
    machine::MachineRoot::reset();
    ASSERT_NE(machine::MachineRoot::current(), nullptr) << machine::MachineRoot::error();
    struct RootReset {
        ~RootReset() { machine::MachineRoot::reset(); }
    } rootReset;

    // Each program leaves a marker file when it runs.
    const fs::path tools = prefix / "drive_c/Tools";
    fs::create_directories(tools);
    writeFile(tools / "link-mark.cmd", "@echo ran> C:\\Tools\\link-marker.txt\r\n");
    writeFile(tools / "run-mark.cmd", "@echo ran> C:\\Tools\\run-marker.txt\r\n");
    fs::create_directories(prefix / "drive_c/Program Files/Mark Tool");
    writeFile(prefix / "drive_c/Program Files/Mark Tool/mark it.cmd", "@echo ran> C:\\Tools\\spaced-marker.txt\r\n");
    TestWindow window;
    CPList* pList = window.List();

    // Add in Startup puts the link in the user's StartUp folder, the one Wine's boot runs, which
    // wineboot -i did not even make.
    const fs::path startUp = prefix / "drive_c/users" / hostUser() / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp";
    pList->ShowCategory("Startup");
    ASSERT_TRUE(Answered(pList, &CPList::OnAdd, {Type("C:\\Tools\\link-mark.cmd")}));
    ASSERT_EQ(pList->GetListCtrl().GetItemText(0, 0).str(), "link-mark.Lnk");
    ASSERT_TRUE(fs::exists(startUp / "link-mark.Lnk"));
    EXPECT_FALSE(fs::exists(prefix / "drive_c/windows/Start Menu"));

    // Run values made by Add (no server running, so the registry can be written), the one stored
    // with blanks and without quotation marks too.
    pList->ShowCategory("Registry");
    ASSERT_TRUE(Answered(pList, &CPList::OnAdd, {Type("C:\\Tools\\run-mark.cmd"), Press(QMessageBox::Ok)}));
    ASSERT_TRUE(Answered(pList, &CPList::OnAdd,
                         {Type("C:\\Program Files\\Mark Tool\\mark it.cmd"), Press(QMessageBox::Ok)}));

    // A plain wineboot runs both (and does not wait for them: the server does).
    ShellOutput boot = runShell(env + "timeout 120 wineboot; " + env + "timeout 60 wineserver -w");
    EXPECT_TRUE(fs::exists(tools / "link-marker.txt")) << boot.text;
    EXPECT_TRUE(fs::exists(tools / "run-marker.txt")) << boot.text;
    EXPECT_TRUE(fs::exists(tools / "spaced-marker.txt")) << boot.text;

    // Removed again, neither is run at the boot after.
    fs::remove(tools / "run-marker.txt");
    fs::remove(tools / "link-marker.txt");
    ASSERT_EQ(SelectNamed(pList, "Startup", "link-mark.Lnk"), 1u) << "link-mark.Lnk";
    ASSERT_TRUE(Answered(pList, &CPList::OnRemove, {Press(QMessageBox::Yes)}));
    EXPECT_FALSE(fs::exists(startUp / "link-mark.Lnk"));
    ASSERT_EQ(SelectNamed(pList, "Registry", "run-mark"), 1u) << "run-mark";
    ASSERT_TRUE(Answered(pList, &CPList::OnRemove, {Press(QMessageBox::Yes)}));
    boot = runShell(env + "timeout 120 wineboot; " + env + "timeout 60 wineserver -w");
    EXPECT_FALSE(fs::exists(tools / "run-marker.txt")) << boot.text;
    EXPECT_FALSE(fs::exists(tools / "link-marker.txt")) << boot.text;
    ShellOutput query = runShell(env + "wine reg query 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run'; "
                                 + env + "timeout 60 wineserver -w");
    EXPECT_EQ(query.text.find("run-mark"), std::string::npos) << query.text;
}

// While a Wine program runs, its server holds the registry: the window lists and changes what the
// server holds, and the file gets exactly the window's changes when the server writes it.
TEST(CommandsPeerTest, TheWindowWorksThroughARunningServer)
{
    if (!installed("wine") || !installed("wineboot") || !installed("wineserver"))
        GTEST_SKIP() << "Wine is not installed";
    TestFolder folder("commands-live");
    const fs::path prefix = folder.path() / "prefix";
    ASSERT_TRUE(makeWinePrefix(prefix));
    const std::string env = wineEnv(prefix);
    WineServerStop stop(prefix);
    setenv("PELLOMARCH_ROOT", prefix.c_str(), 1);
    machine::MachineRoot::reset();
    struct RootReset {
        ~RootReset() { machine::MachineRoot::reset(); }
    } rootReset;
    // Output through a file: what a Wine command starts outlives it and would hold a pipe open.
    const fs::path out = folder.path() / "output.txt";
    auto inWine = [&](const std::string& command) {
        runShell(env + command + " </dev/null >" + shellQuoted(out) + " 2>&1");
        return readFile(out);
    };
    const std::string run = "'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run'";
    ASSERT_EQ(runShell(env + "wineserver -p >/dev/null 2>&1").status, 0);
    for (int i = 0; i < 400 && !machine::WineServer::isRunning(prefix); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(machine::WineServer::isRunning(prefix));
    inWine("wine reg add " + run + " /v FromWine /d 'C:\\from.exe' /f");

    TestWindow window;
    CPList* pList = window.List();
    pList->ShowCategory("Registry");
    CListCtrl& list = pList->GetListCtrl();
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItemText(0, 0).str(), "FromWine");

    for (int i = 0; i < list.GetItemCount(); ++i)
        list.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    ASSERT_TRUE(Answered(pList, &CPList::OnRemove, {Press(QMessageBox::Yes)}));
    EXPECT_EQ(list.GetItemCount(), 0);
    std::string query = inWine("wine reg query " + run);
    EXPECT_EQ(query.find("REG_"), std::string::npos) << query;

    fs::create_directories(prefix / "drive_c/Tools"); // the file dialog takes no file in a missing folder
    ASSERT_TRUE(Answered(pList, &CPList::OnAdd, {Type("C:\\Tools\\added.exe"), Press(QMessageBox::Ok)}));
    query = inWine("wine reg query " + run);
    EXPECT_NE(query.find("added    REG_SZ    C:\\Tools\\added.exe"), std::string::npos) << query;
    EXPECT_EQ(readFile(prefix / "system.reg").find("added.exe"), std::string::npos);

    runShell(env + "wineserver -k; " + env + "wineserver -w");
    const std::string file = readFile(prefix / "system.reg");
    const std::size_t section = file.find("\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run]");
    ASSERT_NE(section, std::string::npos);
    const std::string body = file.substr(section, file.find("\n[", section + 1) - section);
    EXPECT_NE(body.find("\n\"added\"=\"C:\\\\Tools\\\\added.exe\"\n"), std::string::npos) << body;
    EXPECT_EQ(body.find("FromWine"), std::string::npos) << body;
}

} // namespace
