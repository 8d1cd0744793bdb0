// The Machine menu as a user meets it: the machines found for them, each by its name, the one shown
// checked and named in the caption; choosing one, or a folder, shows that machine as a start would.

#include "ModalHand.h"
#include "SandboxedServer.h"
#include "Shell.h"
#include "WinePrefix.h"
#include "HiveFixture.h"
#include "TestFolder.h"

#include "app/MainFrm.h"
#include "app/Pellomarch.h"
#include "list/PList.h"
#include "machine/root/MachineRoot.h"
#include "machine/startup/StartupSet.h"
#include "resource.h"
#include "tree/PTree.h"

#include "afx/help/HelpWindow.h"
#include "win/FileApi.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern QTemporaryDir* g_testDir;

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

fs::path testDir() { return g_testDir->path().toStdString(); }
fs::path home() { return testDir(); }
fs::path bottle() { return home() / ".local/share/bottles/bottles/Games"; }
fs::path wine() { return home() / ".wine"; }

// A prefix as small as the window needs: one Run value, one value in the user's own Run key, the
// user's StartUp folder as user.reg names it with one file in it, drive C with the Windows folder,
// and the host as Z:.
void makePrefix(const fs::path& folder, const std::string& runValue, const std::string& userRunValue,
                const std::string& startupFile)
{
    writeFile(folder / "system.reg",
              "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n"
              "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n#time=1da000000000000\n\""
                  + runValue + "\"=\"C:\\\\" + runValue + ".exe\"\n");
    const std::string menu = "C:\\\\users\\\\me\\\\AppData\\\\Roaming\\\\Microsoft\\\\Windows\\\\Start Menu";
    writeFile(folder / "user.reg",
              "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win32\n\n"
              "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1700000000\n"
              "\"Start Menu\"=\"" + menu + "\"\n\"Startup\"=\"" + menu + "\\\\Programs\\\\StartUp\"\n\n"
              "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n\""
                  + userRunValue + "\"=\"C:\\\\" + userRunValue + ".exe\"\n");
    writeFile(folder / "drive_c/users/me/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp" / startupFile, "x");
    fs::create_directories(folder / "drive_c/windows");
    fs::create_directories(folder / "dosdevices");
    fs::create_directory_symlink("../drive_c", folder / "dosdevices/c:");
    fs::create_directory_symlink("/", folder / "dosdevices/z:");
}

// Whether the entry NAME of the user's Run key of the machine in `folder` is enabled, as another
// process sees it; nullopt where it has none.
std::optional<bool> userRunEntry(const fs::path& folder, const std::string& name)
{
    machine::startup::StartupSet set(folder, machine::startup::StartupSet::Reading::Once);
    auto listing = set.list();
    if (listing)
        for (const machine::startup::Entry& entry : listing->entries)
            if (entry.place->id == "hkcu-run" && entry.name == name)
                return entry.enabled;
    return std::nullopt;
}

// The files below `folder` this process holds open or mapped.
int filesOpenBelow(const fs::path& folder)
{
    const std::string below = folder.string() + "/";
    int count = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        count += fs::read_symlink(fd.path(), ec).string().rfind(below, 0) == 0 && !ec;
    }
    const std::string maps = readFile("/proc/self/maps");
    for (std::size_t at = maps.find(below); at != std::string::npos; at = maps.find(below, at + 1))
        ++count;
    return count;
}

// The boxes the start showed, answered by the suite's set-up.
std::vector<testing_support::Seen> g_startBoxes;

class MachineMenu : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (AfxGetMainWnd())
            return;
        makePrefix(wine(), "Updater", "Mail", "Notes.lnk");
        makePrefix(bottle(), "GameLauncher", "Voice", "Chat.lnk");
        writeFile(bottle() / "bottle.yml", "Name: Games Bottle\nArch: win32\n");
        writeFile(home() / ".config/pellomarch/machine", (testDir() / "gone").string() + "\n");
        // A start from the desktop, neither variable set, looks for its machine anew now that the
        // user's folders are there.
        unsetenv("PELLOMARCH_ROOT");
        unsetenv("WINEPREFIX");
        setenv("XDG_CONFIG_HOME", (home() / ".config").c_str(), 1);
        machine::MachineRoot::reset();
        testing_support::ModalHand hand({testing_support::Press(QMessageBox::Ok)});
        ASSERT_TRUE(AfxGetApp()->InitInstance());
        UpdatePass();
        g_startBoxes = hand.seen();
    }

    static CMainFrame* frame() { return DYNAMIC_DOWNCAST(CMainFrame, AfxGetMainWnd()); }
    static QMainWindow* window() { return qobject_cast<QMainWindow*>(frame()->GetWidget()); }
    static CSplitterWnd* splitter() { return DYNAMIC_DOWNCAST(CSplitterWnd, frame()->GetDlgItem(AFX_IDW_PANE_FIRST)); }
    static CPTree* tree() { return DYNAMIC_DOWNCAST(CPTree, splitter()->GetPane(0, 0)); }
    static CPList* list() { return DYNAMIC_DOWNCAST(CPList, splitter()->GetPane(0, 1)); }

    static void UpdatePass()
    {
        QApplication::processEvents();
        for (LONG count = 0; AfxGetApp()->OnIdle(count); ++count) {
        }
    }

    static std::string caption()
    {
        CString text;
        frame()->GetWindowText(text);
        return text.str();
    }

    // The Machine menu's items, as the update pass leaves them before it opens.
    static QList<QAction*> machineItems()
    {
        for (QAction* top : window()->menuBar()->actions()) {
            if (top->text() == "&Machine" && top->menu()) {
                Q_EMIT top->menu()->aboutToShow();
                return top->menu()->actions();
            }
        }
        return {};
    }

    // "Games Bottle (Bottles)", "" for a separator; the mounted Windows installations of the
    // machine the test runs on are left out.
    static std::vector<std::string> machineTexts()
    {
        std::vector<std::string> texts;
        for (QAction* item : machineItems())
            if (!item->text().endsWith("(Windows)"))
                texts.push_back(item->text().toStdString());
        return texts;
    }

    static QAction* machineItem(const QString& text)
    {
        for (QAction* item : machineItems())
            if (item->text() == text)
                return item;
        return nullptr;
    }

    static std::string checkedMachine()
    {
        for (QAction* item : machineItems())
            if (item->isChecked())
                return item->text().toStdString();
        return {};
    }

    // Chooses the item as a click does, then lets the new window come up and take the focus, as
    // the window system gives it.
    static void choose(const QString& text)
    {
        QAction* item = machineItem(text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        item->trigger();
        UpdatePass();
        frame()->GetWidget()->activateWindow();
        tree()->SetFocus();
        UpdatePass();
    }

    static std::string selectedCategory()
    {
        CTreeCtrl& control = tree()->GetTreeCtrl();
        HTREEITEM item = control.GetSelectedItem();
        return item ? control.GetItemText(item).str() : std::string();
    }

    static std::vector<std::string> rows()
    {
        std::vector<std::string> names;
        CListCtrl& control = list()->GetListCtrl();
        for (int i = 0; i < control.GetItemCount(); ++i)
            names.push_back(control.GetItemText(i, 0).str());
        return names;
    }

    static std::vector<std::string> rootTexts()
    {
        std::vector<std::string> texts;
        CTreeCtrl& control = tree()->GetTreeCtrl();
        for (HTREEITEM item = control.GetRootItem(); item; item = control.GetNextSiblingItem(item))
            texts.push_back(control.GetItemText(item).str());
        return texts;
    }

    static void showCategory(const char* name)
    {
        CTreeCtrl& control = tree()->GetTreeCtrl();
        for (HTREEITEM item = control.GetRootItem(); item; item = control.GetNextSiblingItem(item))
            if (control.GetItemText(item) == name)
                control.SelectItem(item);
        UpdatePass();
    }

    // Opens a folder through "Open Machine Folder...", typed into the picker as a user would;
    // the steps answer what follows.
    static std::vector<testing_support::Seen> openFolder(const fs::path& folder, std::vector<testing_support::Step> then = {})
    {
        std::vector<testing_support::Step> steps{testing_support::Act([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "Open Machine Folder");
            dialog->setDirectory(QString::fromStdString(folder.string()));
            QMetaObject::invokeMethod(dialog, "accept");
        })};
        steps.insert(steps.end(), then.begin(), then.end());
        testing_support::ModalHand hand(steps);
        QAction* item = machineItem("Open Machine &Folder...");
        EXPECT_NE(item, nullptr);
        if (item)
            item->trigger();
        UpdatePass();
        EXPECT_TRUE(hand.done());
        return hand.seen();
    }
};

// The start found the machine chosen last gone: it said so in one box, and showed ~/.wine.
TEST_F(MachineMenu, TheStartSaysOnceThatTheMachineChosenLastIsGone)
{
    ASSERT_EQ(g_startBoxes.size(), 1u);
    EXPECT_EQ(g_startBoxes[0].kind, testing_support::Seen::Box);
    EXPECT_EQ(g_startBoxes[0].title, "Pellomarch");
    EXPECT_EQ(g_startBoxes[0].text.toStdString(), "The machine chosen last, " + (testDir() / "gone").string()
                                                      + ", does not exist. Pellomarch opens " + wine().string()
                                                      + " instead.");
    EXPECT_FALSE(fs::exists(home() / ".config/pellomarch/machine"));
}

TEST_F(MachineMenu, ListsEveryMachineAfterViewWithTheOneShownChecked)
{
    choose("~/.wine (Wine)");
    QStringList menus;
    for (QAction* top : window()->menuBar()->actions())
        menus << top->text();
    EXPECT_EQ(menus.join(",").toStdString(), "&File,&Edit,&View,&Machine,&Help");
    const std::vector<std::string> expected{"~/.wine (Wine)", "Games Bottle (Bottles)", "Own Machine (Pellomarch)", "",
                                            "Open Machine &Folder..."};
    EXPECT_EQ(machineTexts(), expected);
    EXPECT_EQ(checkedMachine(), "~/.wine (Wine)");
    EXPECT_EQ(caption(), "Pellomarch - ~/.wine");

    // Each item's prompt names the machine; screen readers hear the item's text and that prompt.
    QAction* games = machineItem("Games Bottle (Bottles)");
    ASSERT_NE(games, nullptr);
    EXPECT_EQ(games->statusTip(), "Show the startup programs of Games Bottle");
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(games);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), "Games Bottle (Bottles)");
    EXPECT_EQ(face->text(QAccessible::Description), "Show the startup programs of Games Bottle");
    QAccessibleInterface* open = QAccessible::queryAccessibleInterface(machineItem("Open Machine &Folder..."));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(QAccessible::Name), "Open Machine Folder...");
    EXPECT_EQ(open->text(QAccessible::Description), "Show the machine of a Wine prefix or Windows folder");
}

// Choosing a machine shows it as a start would: a new tree with its first category chosen and
// that machine's list; the choice is recorded for the next start. A change lands there alone.
TEST_F(MachineMenu, ChoosingAMachineShowsItAsAStartWould)
{
    choose("~/.wine (Wine)");
    EXPECT_EQ(rows(), std::vector<std::string>{"Updater"});
    const std::string wineRegistry = readFile(wine() / "system.reg");

    choose("Games Bottle (Bottles)");
    EXPECT_EQ(caption(), "Pellomarch - Games Bottle");
    EXPECT_EQ(checkedMachine(), "Games Bottle (Bottles)");
    EXPECT_EQ(selectedCategory(), "Registry");
    EXPECT_STREQ(list()->m_category, "Registry");
    EXPECT_EQ(rows(), std::vector<std::string>{"GameLauncher"});
    showCategory("Startup");
    EXPECT_EQ(rows(), std::vector<std::string>{"Chat.lnk"});
    EXPECT_EQ(readFile(home() / ".config/pellomarch/machine"), bottle().string() + "\n");

    showCategory("Registry");
    list()->GetListCtrl().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    testing_support::ModalHand hand({testing_support::Press(QMessageBox::Yes)});
    frame()->SendMessage(WM_COMMAND, ID_PROGRAM_REMOVE, 0);
    UpdatePass();
    EXPECT_TRUE(hand.done());
    EXPECT_EQ(rows(), std::vector<std::string>{});
    EXPECT_EQ(readFile(bottle() / "system.reg").find("GameLauncher"), std::string::npos);
    EXPECT_EQ(readFile(wine() / "system.reg"), wineRegistry);
}

// The categories after the first three are the machine's too: each shows the entries of the
// machine chosen, and a Disable there lands in that machine alone.
TEST_F(MachineMenu, ThePlaceCategoriesFollowTheMachineChosen)
{
    choose("~/.wine (Wine)");
    showCategory("Run (this user)");
    EXPECT_EQ(rows(), std::vector<std::string>{"Mail"});
    const std::string wineUser = readFile(wine() / "user.reg");

    choose("Games Bottle (Bottles)");
    showCategory("Run (this user)");
    EXPECT_STREQ(list()->m_category, "Run (this user)");
    ASSERT_EQ(rows(), std::vector<std::string>{"Voice"});
    const std::string bottleUser = readFile(bottle() / "user.reg");
    list()->GetListCtrl().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    testing_support::ModalHand hand(std::vector<testing_support::Step>{});
    frame()->SendMessage(WM_COMMAND, ID_PROGRAM_DISABLE, 0);
    UpdatePass();
    EXPECT_TRUE(hand.seen().empty()) << "a box came";
    EXPECT_EQ(rows(), std::vector<std::string>{"Voice (disabled)"});
    EXPECT_NE(readFile(bottle() / "user.reg"), bottleUser);
    EXPECT_FALSE(userRunEntry(bottle(), "Voice").value_or(true));

    choose("~/.wine (Wine)");
    showCategory("Run (this user)");
    EXPECT_EQ(rows(), std::vector<std::string>{"Mail"});
    EXPECT_EQ(readFile(wine() / "user.reg"), wineUser);
    EXPECT_TRUE(userRunEntry(wine(), "Mail").value_or(false));
}

// The recent-file list is the machine's: kept with the one left, read for the one shown.
TEST_F(MachineMenu, RecentFilesAreThoseOfTheMachineShown)
{
    choose("~/.wine (Wine)");
    AfxGetApp()->AddToRecentFileList("C:\\saved.pel");
    choose("Games Bottle (Bottles)");
    ASSERT_NE(AfxGetApp()->m_pRecentFileList, nullptr);
    EXPECT_EQ(AfxGetApp()->m_pRecentFileList->GetCount(), 0);
    choose("~/.wine (Wine)");
    ASSERT_EQ(AfxGetApp()->m_pRecentFileList->GetCount(), 1);
    EXPECT_STREQ((*AfxGetApp()->m_pRecentFileList)[0], "C:\\saved.pel");
    EXPECT_FALSE(fs::exists(wine() / "drive_c/windows/PELLOMARCH.INI"));
}

// The program's own machine keeps the program's caption, and is made when first chosen.
TEST_F(MachineMenu, TheProgramsOwnMachine)
{
    choose("Own Machine (Pellomarch)");
    EXPECT_EQ(caption(), "Pellomarch");
    EXPECT_EQ(checkedMachine(), "Own Machine (Pellomarch)");
    EXPECT_TRUE(fs::is_regular_file(testDir() / "data/pellomarch/system.reg"));
    EXPECT_EQ(rows(), std::vector<std::string>{});
}

// A folder that holds no machine: a box saying so, and the machine shown stays; nothing is made there.
TEST_F(MachineMenu, OpenMachineFolderRefusesAFolderWithoutAMachine)
{
    choose("~/.wine (Wine)");
    const fs::path plain = testDir() / "plain";
    writeFile(plain / "notes.txt", "mine");
    const auto files = testing_support::folderContents(plain);
    const CMainFrame* before = frame();
    const auto seen = openFolder(plain, {testing_support::Press(QMessageBox::Ok)});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].title, "Pellomarch");
    EXPECT_EQ(seen[1].text.toStdString(), "The folder " + plain.string() + " is no Wine prefix (it holds no system.reg) "
                                          "and no Windows installation (it holds no Windows/System32/config/SOFTWARE).");
    EXPECT_EQ(seen[1].icon, QMessageBox::NoIcon);
    EXPECT_EQ(frame(), before);
    EXPECT_EQ(caption(), "Pellomarch - ~/.wine");
    EXPECT_EQ(rows(), std::vector<std::string>{"Updater"});
    EXPECT_EQ(testing_support::folderContents(plain), files);
}

// An offline Windows opened by its folder is shown, named by that folder, and stays in the menu.
TEST_F(MachineMenu, OpenMachineFolderShowsAnOfflineWindows)
{
    const fs::path windows = home() / "windows";
    testing_support::makeWindowsInstallation(windows, {testing_support::textEntry(testing_support::RunKey, "Agent", "C:\\Tools\\agent.exe")});
    const fs::path alice = windows / "Users/alice/NTUSER.DAT";
    fs::create_directories(alice.parent_path());
    testing_support::writeEmptyHive(alice);
    ASSERT_TRUE(testing_support::fillHive(alice, {testing_support::textEntry("Software\\" + testing_support::RunKey, "Chat", "chat.exe")}));
    const auto before = testing_support::folderContents(windows);
    EXPECT_EQ(openFolder(windows).size(), 1u);
    EXPECT_EQ(caption(), "Pellomarch - ~/windows");
    EXPECT_EQ(checkedMachine(), "~/windows");
    EXPECT_EQ(selectedCategory(), "Registry");
    EXPECT_EQ(rows(), std::vector<std::string>{"Agent"});
    // The profiles' places come with it, and the prefix's own user has none there.
    const std::vector<std::string> roots = rootTexts();
    EXPECT_EQ(std::count(roots.begin(), roots.end(), "Run (this user)"), 0);
    showCategory("Run (alice)");
    EXPECT_EQ(rows(), std::vector<std::string>{"Chat"});
    EXPECT_GT(filesOpenBelow(windows), 0) << "the hives are read through files kept open";
    choose("~/.wine (Wine)");
    EXPECT_NE(machineItem("~/windows"), nullptr);
    // Nothing of the installation left stays open or mapped, so that its drive can be unmounted.
    EXPECT_EQ(filesOpenBelow(windows), 0);
    EXPECT_EQ(testing_support::folderContents(windows), before);
}

// A prefix whose Wine server runs behind a sandbox's own /tmp: the window shows the files as last
// saved and says so while no row is selected, until a Refresh finds the program gone.
TEST_F(MachineMenu, APrefixHeldBehindASandboxSaysItsFilesMayBeOlder)
{
    if (!testing_support::installed("wineboot"))
        GTEST_SKIP() << "Wine is not installed";
    const fs::path held = home() / "held";
    ASSERT_TRUE(testing_support::makeWinePrefix(held));
    testing_support::SandboxedServer sandbox(held);
    if (!sandbox.unavailable().empty())
        GTEST_SKIP() << sandbox.unavailable();
    ASSERT_TRUE(sandbox.running()) << sandbox.log();
    const auto before = testing_support::folderContents(held);
    auto status = [] {
        UpdatePass();
        return std::string(frame()->m_wndStatusBar.GetPaneText(0).str());
    };

    // The Run key opened for every right is refused, as Windows refuses it to a user who may
    // not write there; the list of that category stays empty.
    const auto seen = openFolder(held, {testing_support::Press(QMessageBox::Ok)});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text, "Error opening the registry");
    EXPECT_EQ(caption(), "Pellomarch - ~/held");
    const std::string note = status();
    EXPECT_TRUE(note.starts_with("Shown as last saved: a running program may hold newer data, and changes wait until it ends: "))
        << note;
    EXPECT_NE(note.find("sandbox-launcher.sh"), std::string::npos) << note;
    EXPECT_EQ(testing_support::folderContents(held), before) << "the look wrote into the prefix";

    // The categories that read their place through the startup set list it from the files.
    showCategory("Run (this user)");
    EXPECT_EQ(status(), note);

    sandbox.end();
    testing_support::ModalHand none(std::vector<testing_support::Step>{});
    frame()->SendMessage(WM_COMMAND, ID_VIEW_REFRESH, 0);
    EXPECT_EQ(status(), "For Help, press F1");
    showCategory("Registry");
    EXPECT_TRUE(none.seen().empty()) << "a box came once the program had ended";
    choose("~/.wine (Wine)");
}

// Help mode on a machine item shows the Machine menu's topic, as it does on Open Machine Folder...
TEST_F(MachineMenu, HelpModeOnAMachineShowsTheMachineTopic)
{
    const std::string helpFile = GetDosFileNameA(PELLOMARCH_MANUAL);
    ASSERT_FALSE(helpFile.empty());
    LPCTSTR before = AfxGetApp()->m_pszHelpFilePath;
    AfxGetApp()->m_pszHelpFilePath = helpFile.c_str();
    for (const QString& text : {QStringLiteral("Games Bottle (Bottles)"), QStringLiteral("Open Machine &Folder...")}) {
        SCOPED_TRACE(text.toStdString());
        const std::string shown = caption();
        frame()->SendMessage(WM_COMMAND, ID_CONTEXT_HELP, 0);
        ASSERT_TRUE(frame()->IsInHelpMode());
        machineItem(text)->trigger();
        UpdatePass();
        EXPECT_EQ(caption(), shown) << "the item ran its command";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the item ran its command";
        EXPECT_FALSE(frame()->IsInHelpMode());
        const DWORD context = afx::detail::CurrentHelpContext();
        EXPECT_TRUE(context == 0x10000u + ID_MACHINE_OPEN || (context >= 0x10000u + ID_MACHINE_FIRST && context <= 0x10000u + ID_MACHINE_LAST)) << std::hex << context;
        QWidget* help = afx::detail::CurrentHelpWindow();
        ASSERT_NE(help, nullptr);
        help->close();
    }
    AfxGetApp()->m_pszHelpFilePath = before;
    // Every command of the menu has the topic, whichever machine it lists.
    QFile manual(PELLOMARCH_MANUAL);
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(manual.readAll());
    const int topic = text.indexOf("<h2>Choosing the machine</h2>");
    ASSERT_GE(topic, 0);
    for (UINT id = ID_MACHINE_OPEN, last = ID_MACHINE_LAST; id <= last; id = id == ID_MACHINE_OPEN ? ID_MACHINE_FIRST : id + 1) {
        const int anchor = text.indexOf(QStringLiteral("name=\"0x%1\"").arg(0x10000 + id, 0, 16));
        EXPECT_TRUE(anchor >= 0 && anchor < topic && text.indexOf("<h2>", anchor) == topic) << id;
    }
}

// From the keyboard: Alt+M opens the menu, the arrows and Return choose.
TEST_F(MachineMenu, TheKeyboardChoosesAMachine)
{
    choose("~/.wine (Wine)");
    window()->activateWindow();
    UpdatePass();
    QTest::keyClick(window(), Qt::Key_M, Qt::AltModifier);
    UpdatePass();
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->title(), "&Machine");
    QTest::keyClick(popup, Qt::Key_Down);
    if (popup->activeAction() && popup->activeAction()->text() != "Games Bottle (Bottles)")
        QTest::keyClick(popup, Qt::Key_Down);
    ASSERT_NE(popup->activeAction(), nullptr);
    EXPECT_EQ(popup->activeAction()->text(), "Games Bottle (Bottles)");
    QTest::keyClick(popup, Qt::Key_Return);
    UpdatePass();
    EXPECT_EQ(caption(), "Pellomarch - Games Bottle");
}

} // namespace
