// The category tree: its items, the probe for placeholders, and the announcement of every
// selection change to the other views of the document.

#include "EventPump.h"
#include "HiveFixture.h"
#include "testframe.h"
#include "testframe_support.h"

#include "app/PellomarchDoc.h"
#include "list/PList.h"
#include "tree/PTree.h"

#include "machine/root/MachineRoot.h"
#include "machine/startup/StartupSet.h"

#include <QApplication>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

using namespace testing_support;

namespace {

struct Announcement {
    CView* pSender;
    std::string text; // "<0>" for the plain update
    CObject* pHint;
};

// A third view of the document that records what reaches it.
class CSpyView : public CView {
public:
    std::vector<Announcement> m_seen;

    void OnDraw(CDC*) override {}
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override
    {
        m_seen.push_back({pSender, lHint ? reinterpret_cast<LPCSTR>(lHint) : "<0>", pHint});
    }
};

// Creates the tree (and the list) with the process in a current directory of the test's own.
class TreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldDir = std::filesystem::current_path();
        std::filesystem::current_path(m_cwd.path());
    }
    void TearDown() override { std::filesystem::current_path(m_oldDir); }

    void Open()
    {
        m_spy = new CSpyView;
        m_window = std::make_unique<TestWindow>([this](CPellomarchDoc* pDoc) { pDoc->AddView(m_spy); });
        m_view = qobject_cast<QTreeView*>(m_window->Tree()->GetWidget());
        ASSERT_NE(m_view, nullptr);
    }
    void TearDownWindow()
    {
        if (m_window && m_spy)
            m_window->Doc()->RemoveView(m_spy);
        delete m_spy;
        m_spy = nullptr;
        m_window.reset();
    }
    ~TreeTest() override { TearDownWindow(); }

    std::vector<std::string> AnnouncedTexts() const
    {
        std::vector<std::string> texts;
        for (const Announcement& a : m_spy->m_seen)
            if (a.text != "<0>")
                texts.push_back(a.text);
        return texts;
    }

    void Click(HTREEITEM hItem)
    {
        CTreeCtrl& tree = m_window->Tree()->GetTreeCtrl();
        CString text = tree.GetItemText(hItem);
        QModelIndex found;
        for (int r = 0; r < m_view->model()->rowCount(); ++r) {
            QModelIndex root = m_view->model()->index(r, 0);
            if (root.data().toString() == QString::fromUtf8(static_cast<LPCSTR>(text))) {
                found = root;
                break;
            }
        }
        ASSERT_TRUE(found.isValid());
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, m_view->visualRect(found).center());
        pumpEvents();
    }

    TempRoot m_root;
    TestFolder m_cwd{"cwd"};
    std::filesystem::path m_oldDir;
    std::unique_ptr<TestWindow> m_window;
    CSpyView* m_spy = nullptr;
    QTreeView* m_view = nullptr;
};

std::vector<HTREEITEM> Roots(CTreeCtrl& tree)
{
    std::vector<HTREEITEM> roots;
    for (HTREEITEM h = tree.GetRootItem(); h != nullptr; h = tree.GetNextSiblingItem(h))
        roots.push_back(h);
    return roots;
}

} // namespace

TEST_F(TreeTest, ThreeCategoriesInOrderWithoutPlaceholders)
{
    Open();
    CTreeCtrl& tree = m_window->Tree()->GetTreeCtrl();
    const DWORD wanted = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
    EXPECT_EQ(m_window->Tree()->GetStyle() & wanted, wanted);
    EXPECT_EQ(m_window->Tree()->GetStyle() & TVS_EDITLABELS, 0u);

    std::vector<std::string> texts;
    for (HTREEITEM h : Roots(tree)) {
        texts.push_back(tree.GetItemText(h).str());
        int image = -1, selected = -1;
        ASSERT_TRUE(tree.GetItemImage(h, image, selected));
        EXPECT_EQ(image, 0);
        EXPECT_EQ(selected, 0);
        EXPECT_FALSE(tree.ItemHasChildren(h));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Registry", "Startup", "Temp"}));
}

TEST_F(TreeTest, OnlyAFolderWithASubfolderGivesItsCategoryOnePlaceholder)
{
    std::filesystem::create_directories("Temp/one");
    std::filesystem::create_directories("Temp/two");
    writeFile("Temp/file.txt");
    std::filesystem::create_directories("Startup");
    writeFile("Startup/only-a-file.lnk");
    writeFile("Registry"); // a file, not a folder
    Open();

    CTreeCtrl& tree = m_window->Tree()->GetTreeCtrl();
    std::vector<HTREEITEM> roots = Roots(tree);
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_FALSE(tree.ItemHasChildren(roots[0]));
    EXPECT_FALSE(tree.ItemHasChildren(roots[1]));
    ASSERT_TRUE(tree.ItemHasChildren(roots[2]));
    HTREEITEM child = tree.GetChildItem(roots[2]);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(tree.GetItemText(child), "");
    int image = -1, selected = -1;
    ASSERT_TRUE(tree.GetItemImage(child, image, selected));
    EXPECT_EQ(image, 3);
    EXPECT_EQ(selected, 3);
    EXPECT_EQ(tree.GetNextSiblingItem(child), nullptr);
    EXPECT_FALSE(tree.ItemHasChildren(child));
}

TEST_F(TreeTest, EachSelectionChangeIsAnnouncedOnceToTheOtherViews)
{
    Open();
    CPTree* pTree = m_window->Tree();
    CTreeCtrl& tree = pTree->GetTreeCtrl();
    std::vector<HTREEITEM> roots = Roots(tree);
    ASSERT_TRUE(tree.SelectItem(roots[0]));
    pumpEvents();
    m_spy->m_seen.clear();

    Click(roots[1]);
    ASSERT_EQ(m_spy->m_seen.size(), 1u);
    EXPECT_EQ(m_spy->m_seen[0].pSender, pTree);
    EXPECT_EQ(m_spy->m_seen[0].text, "Startup");
    EXPECT_EQ(m_spy->m_seen[0].pHint, nullptr);
    EXPECT_STREQ(m_window->List()->m_category, "Startup");

    Click(roots[2]);
    Click(roots[2]); // already selected: no change, no announcement
    EXPECT_EQ(AnnouncedTexts(), (std::vector<std::string>{"Startup", "Temp"}));
    EXPECT_STREQ(m_window->List()->m_category, "Temp");
    EXPECT_EQ(m_window->List()->GetListCtrl().GetItemCount(), 1);
}

TEST_F(TreeTest, ArrowKeysAnnounceEveryItemTheyReachAPlaceholderIncluded)
{
    std::filesystem::create_directories("Temp/sub");
    Open();
    CTreeCtrl& tree = m_window->Tree()->GetTreeCtrl();
    ASSERT_TRUE(tree.SelectItem(Roots(tree)[0]));
    pumpEvents();
    m_spy->m_seen.clear();

    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_Down);  // Startup
    QTest::keyClick(m_view, Qt::Key_Down);  // Temp
    QTest::keyClick(m_view, Qt::Key_Right); // opens Temp: no selection change
    QTest::keyClick(m_view, Qt::Key_Down);  // the placeholder
    QTest::keyClick(m_view, Qt::Key_Up);    // Temp again
    pumpEvents();
    EXPECT_EQ(AnnouncedTexts(), (std::vector<std::string>{"Startup", "Temp", "", "Temp"}));
    for (const Announcement& a : m_spy->m_seen)
        EXPECT_EQ(a.pSender, m_window->Tree());
}

TEST_F(TreeTest, APlaceholderNamesNoCategory)
{
    std::filesystem::create_directories("Registry/sub");
    Open();
    CTreeCtrl& tree = m_window->Tree()->GetTreeCtrl();
    HTREEITEM placeholder = tree.GetChildItem(Roots(tree)[0]);
    ASSERT_NE(placeholder, nullptr);
    m_spy->m_seen.clear();
    ASSERT_TRUE(tree.SelectItem(placeholder));
    pumpEvents();
    EXPECT_EQ(AnnouncedTexts(), std::vector<std::string>{""});
    EXPECT_STREQ(m_window->List()->m_category, "");
    EXPECT_EQ(m_window->List()->GetListCtrl().GetItemCount(), 0);
}

TEST_F(TreeTest, TheFirstFocusSelectsAndAnnouncesTheFirstCategory)
{
    Open();
    // The frame may already have given the tree the focus when it was first shown.
    if (AnnouncedTexts().empty()) {
        QWidget* top = m_window->Frame()->GetWidget();
        top->activateWindow();
        QApplication::setActiveWindow(top);
        m_window->Tree()->SetFocus();
        pumpEvents();
    }
    EXPECT_EQ(AnnouncedTexts(), std::vector<std::string>{"Registry"});
    EXPECT_STREQ(m_window->List()->m_category, "Registry");
}

namespace {

std::vector<std::string> RootTexts(CTreeCtrl& tree)
{
    std::vector<std::string> texts;
    for (HTREEITEM h : Roots(tree))
        texts.push_back(tree.GetItemText(h).str());
    return texts;
}

machine::startup::EntryName Named(machine::startup::MachineKind kind, const char* text)
{
    return *machine::startup::parseEntryName(kind, text);
}

} // namespace

// The program's own machine holds the Run key and the StartUp folder when it is made: another
// place is a category once it holds an entry (one the command line put there), and "Disabled" once
// an entry of the first two is disabled; a refresh brings them.
TEST_F(TreeTest, OnTheProgramsOwnMachineAPlaceIsACategoryOnceItHoldsAnEntry)
{
    using machine::startup::MachineKind;
    Open();
    CTreeCtrl& tree = m_window->Tree()->GetTreeCtrl();
    ASSERT_EQ(RootTexts(tree), (std::vector<std::string>{"Registry", "Startup", "Temp"}));
    machine::startup::StartupSet set(m_root.folder());
    ASSERT_TRUE(set.add(Named(MachineKind::WinePrefix, "hklm-runonce/Once"), "once.exe"));
    ASSERT_TRUE(set.add(Named(MachineKind::WinePrefix, "hklm-run/Agent"), "agent.exe"));
    ASSERT_TRUE(set.setEnabled({Named(MachineKind::WinePrefix, "hklm-run/Agent")}, false));
    EXPECT_EQ(RootTexts(tree).size(), 3u) << "nothing is watched";
    m_window->List()->OnRefresh();
    pumpEvents();
    EXPECT_EQ(RootTexts(tree), (std::vector<std::string>{"Registry", "Startup", "Temp", "RunOnce", "Disabled"}));
    Click(Roots(tree)[4]);
    EXPECT_EQ(m_window->List()->GetListCtrl().GetItemText(0, 0), "Agent");

    // Emptied, a category goes at the next refresh, but not while it is the one shown.
    m_window->List()->GetListCtrl().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    m_window->List()->OnEnable();
    pumpEvents();
    EXPECT_EQ(RootTexts(tree).back(), "Disabled");
    Click(Roots(tree)[0]);
    m_window->List()->OnRefresh();
    pumpEvents();
    EXPECT_EQ(RootTexts(tree), (std::vector<std::string>{"Registry", "Startup", "Temp", "RunOnce"}));
}

// An offline Windows: the machine's other places, then each profile's, named for the profile.
TEST_F(TreeTest, AnOfflineWindowsHasACategoryForEachPlaceOfEachProfile)
{
    using testing_support::textEntry;
    const std::string cv = "Microsoft\\Windows\\CurrentVersion\\";
    const std::filesystem::path windows = m_cwd / "windows";
    testing_support::makeWindowsInstallation(windows, {textEntry(cv + "Run", "Agent", "agent.exe"),
                                                       textEntry("Wow6432Node\\" + cv + "Run", "Old", "old.exe")});
    const std::filesystem::path hive = windows / "Users/alice/NTUSER.DAT";
    std::filesystem::create_directories(hive.parent_path());
    testing_support::writeEmptyHive(hive);
    ASSERT_TRUE(testing_support::fillHive(hive, {textEntry("Software\\" + cv + "Run", "Chat", "chat.exe")}));
    ScopedEnv root("PELLOMARCH_ROOT", windows.string());
    machine::MachineRoot::reset();
    Open();
    CTreeCtrl& tree = m_window->Tree()->GetTreeCtrl();
    EXPECT_EQ(RootTexts(tree), (std::vector<std::string>{"Registry", "Startup", "Temp", "Run (32-bit programs)", "RunOnce",
                                                         "RunOnce (32-bit programs)", "Run by policy", "Run (alice)",
                                                         "RunOnce (alice)", "Run by policy (alice)", "StartUp folder (alice)",
                                                         "Disabled"}));
    const struct {
        int root;
        std::vector<std::string> names;
    } cases[] = {{0, {"Agent"}}, {3, {"Old"}}, {7, {"Chat"}}, {8, {}}};
    for (const auto& c : cases) {
        Click(Roots(tree)[static_cast<size_t>(c.root)]);
        CListCtrl& list = m_window->List()->GetListCtrl();
        std::vector<std::string> names;
        for (int i = 0; i < list.GetItemCount(); ++i)
            names.push_back(list.GetItemText(i, 0).str());
        EXPECT_EQ(names, c.names) << RootTexts(tree)[static_cast<size_t>(c.root)];
    }
    TearDownWindow();
    machine::MachineRoot::reset();
}
