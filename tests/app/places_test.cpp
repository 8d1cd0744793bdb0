// The window on a Wine prefix with an entry in every place, as the start-up builds it: a category
// after "Temp" for each other place, Add and Remove there, Disable and Enable through the disabled
// store, Undo over the journal whoever made the change, Refresh, the context menu, the status bar's
// text for the selected row, and the names screen readers hear. Headless; what the window did is
// read back through the startup set, as the command line reads it.

#include "EventPump.h"
#include "ModalHand.h"
#include "PopupHand.h"

#include "afx/help/HelpWindow.h"
#include "list/PList.h"
#include "tree/PTree.h"

#include "machine/root/MachineRoot.h"
#include "machine/startup/StartupSet.h"
#include "resource.h"
#include "win/FileApi.h"
#include "win/Registry.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

extern QTemporaryDir* g_testDir;

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using machine::startup::Entry;
using machine::startup::StartupSet;

const char* const Cv = "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\";
const char* const UserStartUp = "drive_c/users/me/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp";
const char* const CommonStartUp = "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp";

// The places and their one entry each, as a Wine prefix's files hold them.
const struct {
    const char* category; // the tree's text
    const char* name;
    const char* command;
} kPlaces[] = {
    {"Registry", "Agent", "C:\\windows\\system32\\agent.exe"},
    {"Startup", "tool.bat", "C:\\users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp\\tool.bat"},
    {"Run (32-bit programs)", "Old", "C:\\windows\\system32\\old.exe"},
    {"Run (this user)", "Chat", "C:\\windows\\system32\\chat.exe"},
    {"RunOnce", "Once", "C:\\windows\\system32\\once.exe"},
    {"RunOnce (32-bit programs)", "OldOnce", "C:\\windows\\system32\\oldonce.exe"},
    {"RunServices", "Service", "C:\\windows\\system32\\service.exe"},
    {"RunServicesOnce", "ServiceOnce", "C:\\windows\\system32\\missing.exe"},
    {"RunOnce (this user)", "UserOnce", "C:\\windows\\system32\\useronce.exe"},
    {"Run by policy", "Rule", "C:\\windows\\system32\\rule.exe"},
    {"Run by policy (this user)", "UserRule", "C:\\windows\\system32\\userrule.exe"},
    {"StartUp folder (all users)", "common.bat",
     "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp\\common.bat"},
};

std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

std::string Section(const std::string& key, const std::string& name, const std::string& command)
{
    return "[" + key + "] 1700000000\n\"" + name + "\"=\"" + Escaped(command) + "\"\n\n";
}

class Places : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (AfxGetMainWnd())
            return;
        setenv("PELLOMARCH_ROOT", Prefix().c_str(), 1);
        MakePrefix();
        machine::MachineRoot::reset();
        ASSERT_TRUE(AfxGetApp()->InitInstance());
        Frame()->GetWidget()->activateWindow();
        pumpEvents();
    }

    // Every test starts from the prefix with one entry in each place, shown afresh.
    void SetUp() override
    {
        ASSERT_NE(Frame(), nullptr);
        MakePrefix();
        fs::remove_all(g_testDir->filePath("state").toStdString());
        setenv("XDG_STATE_HOME", g_testDir->filePath("state").toLocal8Bit().constData(), 1);
        Show("Temp");
    }

    static fs::path Prefix() { return g_testDir->filePath("prefix").toStdString(); }

    static void Write(const fs::path& file, const std::string& text)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    static void MakePrefix()
    {
        const fs::path prefix = Prefix();
        fs::remove_all(prefix);
        const std::string cv = Cv, wow = std::string("Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\");
        Write(prefix / "system.reg",
              "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
                  + Section(cv + "Run", "Agent", kPlaces[0].command) + Section(wow + "Run", "Old", kPlaces[2].command)
                  + Section(cv + "RunOnce", "Once", kPlaces[4].command) + Section(wow + "RunOnce", "OldOnce", kPlaces[5].command)
                  + Section(cv + "RunServices", "Service", kPlaces[6].command)
                  + Section(cv + "RunServicesOnce", "ServiceOnce", kPlaces[7].command)
                  + Section(cv + "Policies\\\\Explorer\\\\Run", "Rule", kPlaces[9].command));
        const std::string start = "C:\\users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu";
        Write(prefix / "user.reg",
              "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n[" + cv
                  + "Explorer\\\\Shell Folders] 1700000000\n\"Start Menu\"=\"" + Escaped(start) + "\"\n\"Startup\"=\""
                  + Escaped(start + "\\Programs\\StartUp") + "\"\n\n" + Section(cv + "Run", "Chat", kPlaces[3].command)
                  + Section(cv + "RunOnce", "UserOnce", kPlaces[8].command)
                  + Section(cv + "Policies\\\\Explorer\\\\Run", "UserRule", kPlaces[10].command));
        Write(prefix / UserStartUp / "tool.bat", "@echo off\r\n");
        Write(prefix / CommonStartUp / "common.bat", "@echo off\r\n");
        for (const char* program : {"agent", "old", "chat", "once", "oldonce", "service", "useronce", "rule", "userrule"})
            Write(prefix / "drive_c/windows/system32" / (std::string(program) + ".exe"), "MZ");
        Write(prefix / "drive_c/Tools/Backup.Agent.exe", "MZ");
        fs::create_directories(prefix / "dosdevices");
        fs::create_directory_symlink("../drive_c", prefix / "dosdevices/c:");
    }

    static CFrameWnd* Frame() { return DYNAMIC_DOWNCAST(CFrameWnd, AfxGetMainWnd()); }
    static CSplitterWnd* Splitter() { return DYNAMIC_DOWNCAST(CSplitterWnd, Frame()->GetDlgItem(AFX_IDW_PANE_FIRST)); }
    static CPTree* Tree() { return DYNAMIC_DOWNCAST(CPTree, Splitter()->GetPane(0, 0)); }
    static CPList* List() { return DYNAMIC_DOWNCAST(CPList, Splitter()->GetPane(0, 1)); }
    static CStatusBar* StatusBar() { return DYNAMIC_DOWNCAST(CStatusBar, Frame()->GetDlgItem(AFX_IDW_STATUS_BAR)); }

    static void UpdatePass()
    {
        QApplication::processEvents();
        for (LONG count = 0; AfxGetApp()->OnIdle(count); ++count) {
        }
    }

    static std::vector<HTREEITEM> Roots()
    {
        CTreeCtrl& tree = Tree()->GetTreeCtrl();
        std::vector<HTREEITEM> roots;
        for (HTREEITEM h = tree.GetRootItem(); h != nullptr; h = tree.GetNextSiblingItem(h))
            roots.push_back(h);
        return roots;
    }

    static std::vector<std::string> Categories()
    {
        std::vector<std::string> texts;
        for (HTREEITEM h : Roots())
            texts.push_back(Tree()->GetTreeCtrl().GetItemText(h).str());
        return texts;
    }

    // Chosen in the tree, as a click does, and announced to the list.
    static void Show(const std::string& category)
    {
        for (HTREEITEM h : Roots())
            if (Tree()->GetTreeCtrl().GetItemText(h) == category.c_str()) {
                Tree()->GetTreeCtrl().SelectItem(h);
                pumpEvents();
                ASSERT_EQ(List()->m_category, category.c_str());
                return;
            }
        FAIL() << "no category " << category;
    }

    struct Row {
        std::string name, path;
        bool operator==(const Row&) const = default;
    };
    friend void PrintTo(const Row& row, std::ostream* os) { *os << row.name << " | " << row.path; }

    static std::vector<Row> Rows()
    {
        CListCtrl& list = List()->GetListCtrl();
        std::vector<Row> rows;
        for (int i = 0; i < list.GetItemCount(); ++i)
            rows.push_back({list.GetItemText(i, 0).str(), list.GetItemText(i, 1).str()});
        return rows;
    }

    // Selects the rows of those names, and no other.
    static void Select(const std::vector<std::string>& names)
    {
        CListCtrl& list = List()->GetListCtrl();
        list.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        bool first = true;
        for (int i = 0; i < list.GetItemCount(); ++i)
            for (const std::string& name : names)
                if (list.GetItemText(i, 0) == name.c_str()) {
                    list.SetItemState(i, LVIS_SELECTED | (first ? LVIS_FOCUSED : 0), LVIS_SELECTED | LVIS_FOCUSED);
                    first = false;
                }
    }

    // The command as a menu item or key sends it, with its windows answered by the steps.
    static std::vector<Seen> Command(UINT id, std::vector<Step> steps = {})
    {
        ModalHand hand(std::move(steps));
        Frame()->SendMessage(WM_COMMAND, id, 0);
        pumpEvents();
        UpdatePass();
        EXPECT_TRUE(hand.done()) << "not the windows expected for command " << id;
        return hand.seen();
    }

    // The prefix as the command line sees it: a startup set of its own, as another process has.
    static std::vector<Entry> Listed()
    {
        StartupSet set(Prefix());
        auto listing = set.list();
        EXPECT_TRUE(listing) << listing.error();
        return listing ? listing->entries : std::vector<Entry>{};
    }
    static std::optional<Entry> Find(const std::vector<Entry>& entries, const std::string& reference)
    {
        for (const Entry& entry : entries)
            if (entry.reference() == reference)
                return entry;
        return std::nullopt;
    }

    static QAction* MenuItem(UINT id)
    {
        auto* window = qobject_cast<QMainWindow*>(Frame()->GetWidget());
        for (QAction* top : window->menuBar()->actions())
            if (top->menu())
                for (QAction* item : top->menu()->actions())
                    if (!item->isSeparator() && item->data().toUInt() == id)
                        return item;
        return nullptr;
    }

    static QStringList MenuTexts(const QString& title)
    {
        auto* window = qobject_cast<QMainWindow*>(Frame()->GetWidget());
        QStringList texts;
        for (QAction* top : window->menuBar()->actions())
            if (top->text() == title && top->menu())
                for (QAction* item : top->menu()->actions())
                    texts << (item->isSeparator() ? QStringLiteral("-") : item->text());
        return texts;
    }
};

TEST_F(Places, EveryOtherPlaceIsACategoryAfterTempShowingItsEntries)
{
    std::vector<std::string> expected = {"Registry", "Startup", "Temp"};
    for (const auto& place : kPlaces)
        if (std::string(place.category) != "Registry" && std::string(place.category) != "Startup")
            expected.push_back(place.category);
    expected.push_back("Disabled");
    EXPECT_EQ(Categories(), expected);

    for (const auto& place : kPlaces) {
        SCOPED_TRACE(place.category);
        Show(place.category);
        // "Startup" lists a file by its name, as the first two categories always have.
        const std::string path = std::string(place.category) == "Startup" ? place.name : place.command;
        EXPECT_EQ(Rows(), (std::vector<Row>{{place.name, path}}));
    }
    Show("Disabled");
    EXPECT_TRUE(Rows().empty());

    // Screen readers hear every category by its text.
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(Tree()->GetWidget());
    QStringList heard;
    for (int i = 0; i < tree->childCount(); ++i)
        heard << tree->child(i)->text(QAccessible::Name);
    for (const std::string& category : expected)
        EXPECT_TRUE(heard.contains(QString::fromStdString(category))) << category;
}

TEST_F(Places, AddAndRemoveInAPlaceCategoryGoAsInTheFirstTwo)
{
    const struct {
        const char* category;
        std::vector<QString> boxes; // after the dialog
        const char* reference;      // of the entry added
        Row row;
    } cases[] = {
        {"Run (this user)", {"Program was successfully added."}, "hkcu-run/Backup.Agent", {"Backup.Agent", "C:\\Tools\\Backup.Agent.exe"}},
        {"StartUp folder (all users)", {}, "common-startup/Backup.Agent.Lnk", {"Backup.Agent.Lnk", "C:\\Tools\\Backup.Agent.exe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        Show(c.category);
        std::vector<Step> steps{Type("C:\\Tools\\Backup.Agent.exe")};
        for (size_t i = 0; i < c.boxes.size(); ++i)
            steps.push_back(Press(QMessageBox::Ok));
        const std::vector<Seen> seen = Command(ID_PROGRAM_ADD, steps);
        ASSERT_EQ(seen.size(), 1 + c.boxes.size());
        EXPECT_EQ(seen[0].title, QString("Add Program to ") + c.category);
        for (size_t i = 0; i < c.boxes.size(); ++i)
            EXPECT_EQ(seen[1 + i].text, c.boxes[i]);
        std::optional<Entry> added = Find(Listed(), c.reference);
        ASSERT_TRUE(added);
        EXPECT_EQ(added->target, "C:\\Tools\\Backup.Agent.exe");
        const std::vector<Row> rows = Rows();
        EXPECT_NE(std::find(rows.begin(), rows.end(), c.row), rows.end());

        // Answered No, nothing goes; Yes, the selected rows go, and the list shows the place anew.
        Select({c.row.name});
        Command(ID_PROGRAM_REMOVE, {Press(QMessageBox::No)});
        EXPECT_TRUE(Find(Listed(), c.reference));
        Select({c.row.name});
        const std::vector<Seen> asked = Command(ID_PROGRAM_REMOVE, {Press(QMessageBox::Yes)});
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text, "You are about to remove these programs permenantly. Do you wish to continue?");
        EXPECT_FALSE(Find(Listed(), c.reference));
        EXPECT_EQ(Rows().size(), 1u);
    }
    // "Disabled" holds what left the first two: nothing is added there.
    Show("Disabled");
    EXPECT_TRUE(Command(ID_PROGRAM_ADD).empty());
}

TEST_F(Places, DisableAndEnableGoThroughTheDisabledStoreAndADisabledEntryStaysInSight)
{
    const struct {
        const char* category;
        const char* row;
        const char* reference;
        const char* disabledIn; // where it is listed while disabled
        const char* disabledRow;
    } cases[] = {
        {"Registry", "Agent", "hklm-run/Agent", "Disabled", "Agent"},
        {"Startup", "tool.bat", "user-startup/tool.bat", "Disabled", "tool.bat"},
        {"RunServices", "Service", "hklm-runservices/Service", "RunServices", "Service (disabled)"},
        {"Run (this user)", "Chat", "hkcu-run/Chat", "Run (this user)", "Chat (disabled)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        Show(c.category);
        Select({c.row});
        UpdatePass();
        ASSERT_TRUE(MenuItem(ID_PROGRAM_DISABLE)->isEnabled());
        EXPECT_FALSE(MenuItem(ID_PROGRAM_ENABLE)->isEnabled());
        EXPECT_TRUE(Command(ID_PROGRAM_DISABLE).empty()) << "a box came";
        std::optional<Entry> entry = Find(Listed(), c.reference);
        ASSERT_TRUE(entry);
        EXPECT_FALSE(entry->enabled);

        Show(c.disabledIn);
        ASSERT_EQ(Rows().size(), 1u);
        EXPECT_EQ(Rows()[0].name, c.disabledRow);
        Select({c.disabledRow});
        UpdatePass();
        EXPECT_FALSE(MenuItem(ID_PROGRAM_DISABLE)->isEnabled());
        ASSERT_TRUE(MenuItem(ID_PROGRAM_ENABLE)->isEnabled());
        Command(ID_PROGRAM_ENABLE);
        entry = Find(Listed(), c.reference);
        ASSERT_TRUE(entry);
        EXPECT_TRUE(entry->enabled);
        if (std::string(c.disabledIn) != "Disabled") {
            // The row stays, selected, so that Disable takes the Enable back at once.
            EXPECT_EQ(Rows(), (std::vector<Row>{{c.row, entry->command}}));
            EXPECT_EQ(List()->GetListCtrl().GetSelectedCount(), 1u);
        }
        Show(c.category);
        EXPECT_EQ(Rows().size(), 1u);
    }

    // Several rows of several places are one change.
    Show("Disabled");
    Show("Registry");
    Select({"Agent"});
    Command(ID_PROGRAM_DISABLE);
    Show("Startup");
    Select({"tool.bat"});
    Command(ID_PROGRAM_DISABLE);
    Show("Disabled");
    Select({"Agent", "tool.bat"});
    Command(ID_PROGRAM_ENABLE);
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(Find(Listed(), "hklm-run/Agent")->enabled && Find(Listed(), "user-startup/tool.bat")->enabled);
}

// Undo takes back the newest change to this machine, the window's or the command line's, and its
// item says which; with nothing to take back it is the command nobody handles that it always was.
TEST_F(Places, UndoTakesBackTheNewestChangeToThisMachineWhoeverMadeIt)
{
    auto undoItem = [] {
        UpdatePass();
        QAction* item = MenuItem(ID_EDIT_UNDO);
        return item ? item->text().toStdString() + (item->isEnabled() ? "" : " (grayed)") : std::string("none");
    };
    auto handled = [] {
        AFX_CMDHANDLERINFO info{};
        return Frame()->OnCmdMsg(ID_EDIT_UNDO, CN_COMMAND, nullptr, &info) != FALSE;
    };
    EXPECT_EQ(undoItem(), "&Undo\tCtrl+Z (grayed)");
    EXPECT_FALSE(handled());

    // The command line disables; the window's Undo takes it back.
    StartupSet cli(Prefix());
    ASSERT_TRUE(cli.setEnabled({*machine::startup::parseEntryName(machine::startup::MachineKind::WinePrefix, "hklm-run/Agent")}, false));
    EXPECT_EQ(undoItem(), "&Undo Disable of Agent\tCtrl+Z");
    EXPECT_TRUE(handled());
    Show("Registry");
    EXPECT_TRUE(Rows().empty());
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Rows(), (std::vector<Row>{{"Agent", kPlaces[0].command}}));
    EXPECT_TRUE(Find(Listed(), "hklm-run/Agent")->enabled);
    EXPECT_EQ(undoItem(), "&Undo\tCtrl+Z (grayed)");

    // The window disables two entries and removes one as the first two categories do; the command
    // line's undo takes back the newest, the window's the one before.
    Show("RunServices");
    Select({"Service"});
    Command(ID_PROGRAM_DISABLE);
    Show("Registry");
    Select({"Agent"});
    Command(ID_PROGRAM_REMOVE, {Press(QMessageBox::Yes)});
    EXPECT_EQ(undoItem(), "&Undo Remove of Agent\tCtrl+Z");
    ASSERT_TRUE(StartupSet(Prefix()).undo());
    EXPECT_EQ(undoItem(), "&Undo Disable of Service\tCtrl+Z");
    Command(ID_VIEW_REFRESH);
    EXPECT_EQ(Rows().size(), 1u);
    Command(ID_EDIT_UNDO);
    EXPECT_TRUE(Find(Listed(), "hklm-runservices/Service")->enabled);

    // A change of several entries is named by their count; a mnemonic's sign is the name's own.
    ASSERT_TRUE(cli.add(*machine::startup::parseEntryName(machine::startup::MachineKind::WinePrefix, "hklm-run/R&D"), "rd.exe"));
    EXPECT_EQ(undoItem(), "&Undo Add of R&&D\tCtrl+Z");
    Command(ID_VIEW_REFRESH);
    Select({"Agent", "R&D"});
    Command(ID_PROGRAM_DISABLE);
    EXPECT_EQ(undoItem(), "&Undo Disable of 2 programs\tCtrl+Z");

    // Another machine's changes are not this one's.
    const fs::path other = g_testDir->filePath("other").toStdString();
    Write(other / "system.reg", "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
                                    + Section(std::string(Cv) + "Run", "Else", "else.exe"));
    ASSERT_TRUE(StartupSet(other).setEnabled({*machine::startup::parseEntryName(machine::startup::MachineKind::WinePrefix, "hklm-run/Else")}, false));
    EXPECT_EQ(undoItem(), "&Undo Disable of 2 programs\tCtrl+Z");
}

TEST_F(Places, TheStatusBarSaysWhenTheSelectedRowRunsAndWhetherItsProgramIsThere)
{
    auto status = [] {
        UpdatePass();
        return std::string(StatusBar()->GetPaneText(0).str());
    };
    const struct {
        const char* category;
        std::vector<std::string> rows;
        std::string text;
    } cases[] = {
        {"Registry", {"Agent"}, "Agent: runs at a plain wineboot; its program is there"},
        {"Startup", {"tool.bat"}, "tool.bat: runs at a plain wineboot; its program is there"},
        {"RunServices", {"Service"}, "Service: runs at each start of the prefix's Wine session; its program is there"},
        {"RunServicesOnce", {"ServiceOnce"},
         "ServiceOnce: runs at each start of the prefix's Wine session; its program is missing: C:\\windows\\system32\\missing.exe"},
        {"Run by policy", {"Rule"}, "Rule: never runs: Wine does not read this place; its program is there"},
        {"Temp", {"Not yet functional in this beta."}, "For Help, press F1"},
        {"Registry", {}, "For Help, press F1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        Show(c.category);
        Select(c.rows);
        EXPECT_EQ(status(), c.text);
    }
    // A disabled row says so; two rows are counted.
    Show("Run (this user)");
    Select({"Chat"});
    Command(ID_PROGRAM_DISABLE);
    EXPECT_EQ(status(), "Chat: disabled, so it does not start; its program is there");
    // In "Disabled", where Enable puts it back.
    for (auto [category, name, from] : {std::tuple{"Registry", "Agent", "Registry"}, std::tuple{"Startup", "tool.bat", "Startup"}}) {
        Show(category);
        Select({name});
        Command(ID_PROGRAM_DISABLE);
        Show("Disabled");
        Select({name});
        EXPECT_EQ(status(), std::string(name) + ": disabled from " + from + ", so it does not start; its program is there");
    }
    Show("Run (this user)");
    Command(ID_PROGRAM_ADD, {Type("C:\\Tools\\Backup.Agent.exe"), Press(QMessageBox::Ok)});
    Select({"Chat (disabled)", "Backup.Agent"});
    EXPECT_EQ(status(), "2 programs selected");

    // A prompt comes first, and the row's text again once it goes.
    Frame()->SetMessageText(ID_PROGRAM_ADD);
    EXPECT_EQ(status(), "Add a new program");
    Frame()->SetMessageText(AFX_IDS_IDLEMESSAGE);
    EXPECT_EQ(status(), "2 programs selected");
}

TEST_F(Places, TheContextMenuComesByMouseAndKeysAndItsItemsActOnTheSelectedRows)
{
    auto* view = qobject_cast<QTreeView*>(List()->GetWidget());
    ASSERT_NE(view, nullptr);
    Show("Registry");
    Frame()->SetActiveView(List());
    List()->SetFocus();
    pumpEvents();

    // A right click on a row selects it, then the menu's items are those of now.
    QStringList items;
    QStringList names;
    std::vector<bool> enabled;
    PopupHand first([&](QMenu* menu) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
        for (int i = 0; i < face->childCount(); ++i)
            if (face->child(i)->role() != QAccessible::Separator)
                names << face->child(i)->text(QAccessible::Name);
        for (QAction* a : menu->actions()) {
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
            if (!a->isSeparator())
                enabled.push_back(a->isEnabled());
        }
        for (QAction* a : menu->actions())
            if (a->data().toUInt() == ID_PROGRAM_COPY_COMMAND)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    });
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, view->visualRect(view->model()->index(0, 0)).center());
    pumpEvents();
    ASSERT_TRUE(first.acted());
    EXPECT_EQ(items, (QStringList{"&Disable\tCtrl+D", "&Enable\tCtrl+E", "-", "&Remove\tCtrl+R", "Copy &Command"}));
    EXPECT_EQ(names, (QStringList{"Disable", "Enable", "Remove", "Copy Command"}));
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(List()->GetListCtrl().GetSelectedCount(), 1u);
    EXPECT_EQ(QApplication::clipboard()->text(), QString(kPlaces[0].command));

    // From the keyboard: Shift+F10 and the Menu key, and the chosen item runs.
    for (auto [key, modifiers] : {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
        Show("Registry");
        Select({"Agent"});
        view->setFocus();
        const bool disabling = key == Qt::Key_F10;
        PopupHand hand([&](QMenu* menu) {
            for (QAction* a : menu->actions())
                if (a->data().toUInt() == (disabling ? UINT(ID_PROGRAM_DISABLE) : UINT(ID_PROGRAM_COPY_COMMAND)))
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        });
        QApplication::clipboard()->clear();
        QTest::keyClick(view, key, modifiers);
        pumpEvents();
        ASSERT_TRUE(hand.acted()) << key;
        if (disabling) {
            EXPECT_FALSE(Find(Listed(), "hklm-run/Agent")->enabled);
            Show("Disabled");
            Select({"Agent"});
            Command(ID_PROGRAM_ENABLE);
        } else {
            EXPECT_EQ(QApplication::clipboard()->text(), QString(kPlaces[0].command));
        }
    }
}

TEST_F(Places, TheNewCommandsStandInTheMenusWithTheirKeysAndNamesForScreenReaders)
{
    QStringList file = MenuTexts("&File");
    ASSERT_GE(file.size(), 4);
    EXPECT_EQ(file.mid(0, 4), (QStringList{"&Add\tCtrl+A", "&Remove\tCtrl+R", "&Disable\tCtrl+D", "&Enable\tCtrl+E"}));
    EXPECT_EQ(MenuTexts("&View"), (QStringList{"&Toolbar", "&Status Bar", "-", "&Refresh\tF5"}));

    auto* window = qobject_cast<QMainWindow*>(Frame()->GetWidget());
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(window->menuBar());
    QStringList heard;
    for (int i = 0; i < bar->childCount(); ++i)
        if (QAccessibleInterface* popup = bar->child(i)->childCount() ? bar->child(i)->child(0) : nullptr)
            for (int j = 0; j < popup->childCount(); ++j)
                heard << popup->child(j)->text(QAccessible::Name) + "|" + popup->child(j)->text(QAccessible::Accelerator);
    for (const char* item : {"Disable|Ctrl+D", "Enable|Ctrl+E", "Refresh|F5"})
        EXPECT_TRUE(heard.contains(item)) << item << ": " << heard.join(", ").toStdString();

    // The keys, from the tree as from the list. F5 shows what changed meanwhile.
    Show("Run (this user)");
    QWidget* tree = Tree()->GetWidget();
    Frame()->SetActiveView(Tree());
    tree->setFocus();
    Select({"Chat"});
    QTest::keyClick(tree, Qt::Key_D, Qt::ControlModifier);
    pumpEvents();
    EXPECT_EQ(Rows(), (std::vector<Row>{{"Chat (disabled)", kPlaces[3].command}}));
    QTest::keyClick(tree, Qt::Key_E, Qt::ControlModifier);
    pumpEvents();
    EXPECT_EQ(Rows(), (std::vector<Row>{{"Chat", kPlaces[3].command}}));
    ASSERT_TRUE(StartupSet(Prefix()).add(*machine::startup::parseEntryName(machine::startup::MachineKind::WinePrefix, "hkcu-run/Later"),
                                         "later.exe"));
    EXPECT_EQ(Rows().size(), 1u);
    QTest::keyClick(tree, Qt::Key_F5);
    pumpEvents();
    EXPECT_EQ(Rows(), (std::vector<Row>{{"Chat", kPlaces[3].command}, {"Later", "later.exe"}}));
    // The rows and the columns are named for screen readers too.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(List()->GetWidget());
    QStringList cells;
    for (int i = 0; i < list->childCount(); ++i)
        cells << list->child(i)->text(QAccessible::Name);
    for (const char* text : {"Program Name", "Path", "Chat", "Later", "later.exe"})
        EXPECT_TRUE(cells.contains(text)) << text << ": " << cells.join(", ").toStdString();
}

// F1 on a highlighted item of a new command in the menu bar shows that command's topic, which the
// program's manual has; so does Copy Command's, which the contents lead to.
TEST_F(Places, F1OnANewCommandsMenuItemShowsItsTopic)
{
    // The manual is reached as a prefix made by wineboot reaches the rest of the file system.
    fs::create_directory_symlink("/", Prefix() / "dosdevices/z:");
    const std::string helpFile = GetDosFileNameA(PELLOMARCH_MANUAL);
    ASSERT_FALSE(helpFile.empty());
    LPCTSTR before = AfxGetApp()->m_pszHelpFilePath;
    AfxGetApp()->m_pszHelpFilePath = helpFile.c_str();
    QFile file(PELLOMARCH_MANUAL);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString manual = QString::fromUtf8(file.readAll());
    auto hasTopic = [&](UINT id) { return manual.contains(QStringLiteral("name=\"0x%1\"").arg(0x10000 + id, 0, 16)); };

    // Each item as it is offered: Disable with an enabled row selected, the rest once it is disabled.
    Show("Run (this user)");
    Select({"Chat"});
    for (UINT id : {UINT(ID_PROGRAM_DISABLE), UINT(ID_PROGRAM_ENABLE), UINT(ID_EDIT_UNDO), UINT(ID_VIEW_REFRESH)}) {
        SCOPED_TRACE(id);
        if (id == ID_PROGRAM_ENABLE)
            Command(ID_PROGRAM_DISABLE);
        QAction* item = MenuItem(id);
        ASSERT_NE(item, nullptr);
        auto* menu = qobject_cast<QMenu*>(item->parent());
        ASSERT_NE(menu, nullptr);
        menu->popup(Frame()->GetWidget()->mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        menu->setActiveAction(item);
        ASSERT_EQ(menu->activeAction(), item) << "the item is grayed";
        QTest::keyClick(menu, Qt::Key_F1);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the menu stayed up";
        EXPECT_EQ(afx::detail::CurrentHelpContext(), 0x10000 + id);
        EXPECT_TRUE(hasTopic(id)) << std::hex << 0x10000 + id;
        QWidget* help = afx::detail::CurrentHelpWindow();
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        help->close();
    }
    EXPECT_TRUE(hasTopic(ID_PROGRAM_COPY_COMMAND));
    EXPECT_FALSE(Find(Listed(), "hkcu-run/Chat")->enabled) << "F1 ran a command";
    AfxGetApp()->m_pszHelpFilePath = before;
}

} // namespace
