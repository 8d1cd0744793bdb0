#include "EventPump.h"
#include "controls_support.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using controls_test::HostWnd;

constexpr UINT kPaneId = AFX_IDW_PANE_FIRST;
constexpr DWORD kTreeStyles = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;

// A tree view that, as the program's does, reads the selected item's text on each reflected
// TVN_SELCHANGED.
class RecordingTreeView : public CTreeView {
public:
    std::vector<std::string> announced;
    std::vector<UINT> actions;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override
    {
        if (!CTreeView::PreCreateWindow(cs))
            return FALSE;
        cs.style |= static_cast<LONG>(kTreeStyles);
        return TRUE;
    }

    void OnSelchanged(NMHDR* pNMHDR, LRESULT* pResult)
    {
        CTreeCtrl& tree = GetTreeCtrl();
        announced.push_back(tree.GetItemText(tree.GetSelectedItem()).str());
        actions.push_back(reinterpret_cast<NMTREEVIEW*>(pNMHDR)->action);
        *pResult = 0;
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RecordingTreeView, CTreeView)
    ON_NOTIFY_REFLECT(TVN_SELCHANGED, OnSelchanged)
END_MESSAGE_MAP()

class TreeViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_view = new RecordingTreeView; // a view deletes itself with its window
        const RECT rect{0, 0, 200, 300};
        ASSERT_TRUE(m_view->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, rect, &m_host, kPaneId, nullptr));
        CTreeCtrl& tree = m_view->GetTreeCtrl();
        m_registry = tree.InsertItem("Registry", 0, 0, TVI_ROOT, TVI_LAST);
        m_placeholder = tree.InsertItem("", 3, 3, m_registry, TVI_LAST);
        m_startup = tree.InsertItem("Startup", 0, 0, TVI_ROOT, TVI_LAST);
        m_temp = tree.InsertItem("Temp", 0, 0, TVI_ROOT, TVI_LAST);
        m_widget = dynamic_cast<QTreeWidget*>(m_view->GetWidget());
        ASSERT_NE(m_widget, nullptr);
    }

    void TearDown() override
    {
        if (m_view->GetSafeHwnd())
            m_view->DestroyWindow();
    }

    void focusTree()
    {
        ASSERT_TRUE(m_host.ShowActive());
        m_widget->setFocus(Qt::TabFocusReason);
        testing_support::pumpEvents();
    }

    // An item's handle is its Qt item.
    static QTreeWidgetItem* qtItem(HTREEITEM item) { return reinterpret_cast<QTreeWidgetItem*>(item); }

    void click(HTREEITEM item, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(m_widget->viewport(), Qt::LeftButton, modifiers,
                          m_widget->visualItemRect(qtItem(item)).center());
    }

    HostWnd m_host;
    RecordingTreeView* m_view = nullptr;
    QTreeWidget* m_widget = nullptr;
    HTREEITEM m_registry = nullptr, m_placeholder = nullptr, m_startup = nullptr, m_temp = nullptr;
};

TEST_F(TreeViewTest, KeepsItemsInInsertionOrderWithTheirImages)
{
    CTreeCtrl& tree = m_view->GetTreeCtrl();
    EXPECT_EQ(tree.GetRootItem(), m_registry);
    EXPECT_EQ(tree.GetNextSiblingItem(m_registry), m_startup);
    EXPECT_EQ(tree.GetNextSiblingItem(m_startup), m_temp);
    EXPECT_EQ(tree.GetNextSiblingItem(m_temp), nullptr);
    EXPECT_EQ(tree.GetPrevSiblingItem(m_startup), m_registry);
    EXPECT_EQ(tree.GetChildItem(m_registry), m_placeholder);
    EXPECT_EQ(tree.GetParentItem(m_placeholder), m_registry);
    EXPECT_EQ(tree.GetParentItem(m_registry), nullptr);
    EXPECT_EQ(tree.GetChildItem(m_startup), nullptr);
    EXPECT_TRUE(tree.ItemHasChildren(m_registry));
    EXPECT_FALSE(tree.ItemHasChildren(m_temp));
    EXPECT_EQ(tree.GetCount(), 4u);
    int image = -1, selected = -1;
    ASSERT_TRUE(tree.GetItemImage(m_placeholder, image, selected));
    EXPECT_EQ(image, 3);
    EXPECT_EQ(selected, 3);
    EXPECT_EQ(tree.GetItemText(m_placeholder), "");
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);

    // TVI_FIRST, an item to follow and TVI_SORT place the new item among its siblings.
    HTREEITEM first = tree.InsertItem("Alpha", TVI_ROOT, TVI_FIRST);
    HTREEITEM afterStartup = tree.InsertItem("Between", TVI_ROOT, m_startup);
    HTREEITEM sorted = tree.InsertItem("b", m_registry, TVI_SORT);
    EXPECT_EQ(tree.GetRootItem(), first);
    EXPECT_EQ(tree.GetNextSiblingItem(m_startup), afterStartup);
    EXPECT_EQ(tree.GetNextSiblingItem(m_placeholder), sorted);
}

TEST_F(TreeViewTest, RefusesUnknownParentsAndForgetsDeletedItems)
{
    CTreeCtrl& tree = m_view->GetTreeCtrl();
    HTREEITEM gone = tree.InsertItem("gone", 0, 0, m_temp, TVI_LAST);
    ASSERT_NE(gone, nullptr);
    tree.SetItemData(gone, 42);
    EXPECT_EQ(tree.GetItemData(gone), 42u);
    ASSERT_TRUE(tree.DeleteItem(m_temp));
    EXPECT_EQ(tree.GetItemText(gone), "");
    EXPECT_EQ(tree.GetItemData(gone), 0u);
    EXPECT_FALSE(tree.DeleteItem(gone));
    EXPECT_EQ(tree.InsertItem("orphan", 0, 0, gone, TVI_LAST), nullptr);
    EXPECT_EQ(tree.GetCount(), 3u);
    ASSERT_TRUE(tree.DeleteAllItems());
    EXPECT_EQ(tree.GetRootItem(), nullptr);
    EXPECT_EQ(tree.GetItemText(m_registry), "");
}

TEST_F(TreeViewTest, SelectsItsFirstItemOnFirstFocusAndAnnouncesIt)
{
    EXPECT_TRUE(m_view->announced.empty());
    focusTree();
    ASSERT_EQ(m_view->announced, (std::vector<std::string>{"Registry"}));
    EXPECT_EQ(m_view->actions.front(), TVC_UNKNOWN);
    EXPECT_EQ(m_view->GetTreeCtrl().GetSelectedItem(), m_registry);

    // Focus that comes back finds a selection and changes nothing.
    m_widget->clearFocus();
    focusTree();
    EXPECT_EQ(m_view->announced.size(), 1u);
}

// As the system gives the focus the moment it is asked for: SetFocus before the window is active
// selects the first item there and then, not once the window later becomes active.
TEST_F(TreeViewTest, SelectsItsFirstItemTheMomentItIsGivenTheFocus)
{
    ASSERT_FALSE(m_widget->window()->isActiveWindow());
    m_view->SetFocus();
    ASSERT_EQ(m_view->announced, (std::vector<std::string>{"Registry"}));
    EXPECT_EQ(m_view->GetTreeCtrl().GetSelectedItem(), m_registry);

    // The focus arriving with the window's activation changes nothing more.
    focusTree();
    EXPECT_TRUE(m_widget->hasFocus());
    EXPECT_EQ(m_view->announced.size(), 1u);
}

TEST_F(TreeViewTest, AnnouncesEveryChangeByMouseButNotARepeatedClick)
{
    focusTree();
    click(m_temp);
    click(m_temp);
    click(m_startup, Qt::ControlModifier);
    click(m_startup, Qt::ControlModifier);
    // A right click points at an item without selecting it.
    QTest::mouseClick(m_widget->viewport(), Qt::RightButton, {}, m_widget->visualItemRect(qtItem(m_registry)).center());
    EXPECT_EQ(m_view->announced, (std::vector<std::string>{"Registry", "Temp", "Startup"}));
    EXPECT_EQ(m_view->actions.back(), TVC_BYMOUSE);
    // A Ctrl+click on the selected item leaves it selected.
    EXPECT_EQ(m_view->GetTreeCtrl().GetSelectedItem(), m_startup);
}

TEST_F(TreeViewTest, AnnouncesEachItemTheArrowKeysReachPlaceholderIncluded)
{
    focusTree();
    QTest::keyClick(m_widget, Qt::Key_Down);
    QTest::keyClick(m_widget, Qt::Key_Down);
    QTest::keyClick(m_widget, Qt::Key_Up);
    QTest::keyClick(m_widget, Qt::Key_Home);
    QTest::keyClick(m_widget, Qt::Key_Right); // expands, selection stays
    QTest::keyClick(m_widget, Qt::Key_Down);
    EXPECT_EQ(m_view->announced, (std::vector<std::string>{"Registry", "Startup", "Temp", "Startup", "Registry", ""}));
    EXPECT_EQ(m_view->actions.back(), TVC_BYKEYBOARD);
    EXPECT_EQ(m_view->GetTreeCtrl().GetSelectedItem(), m_placeholder);
}

// As the system's tree: the item hidden by a collapse gives the selection to the collapsed item,
// and that is announced.
TEST_F(TreeViewTest, CollapsingOverTheSelectionSelectsTheCollapsedItemAndAnnouncesIt)
{
    focusTree();
    CTreeCtrl& tree = m_view->GetTreeCtrl();
    ASSERT_TRUE(tree.Expand(m_registry, TVE_EXPAND));
    QTest::keyClick(m_widget, Qt::Key_Down);
    ASSERT_EQ(tree.GetSelectedItem(), m_placeholder);

    // A click on the item's button collapses it.
    const QRect row = m_widget->visualItemRect(qtItem(m_registry));
    QTest::mouseClick(m_widget->viewport(), Qt::LeftButton, {},
                      QPoint(row.left() - m_widget->indentation() / 2, row.center().y()));
    ASSERT_FALSE(qtItem(m_registry)->isExpanded());
    EXPECT_EQ(tree.GetSelectedItem(), m_registry);
    EXPECT_EQ(m_view->announced, (std::vector<std::string>{"Registry", "", "Registry"}));
    QTest::keyClick(m_widget, Qt::Key_Down);
    EXPECT_EQ(m_view->announced.back(), "Startup");

    // Collapsed by the program, the same; a collapse away from the selection changes nothing.
    ASSERT_TRUE(tree.Expand(m_registry, TVE_EXPAND));
    ASSERT_TRUE(tree.SelectItem(m_placeholder));
    ASSERT_TRUE(tree.Expand(m_registry, TVE_COLLAPSE));
    EXPECT_EQ(tree.GetSelectedItem(), m_registry);
    const std::size_t announcedBefore = m_view->announced.size();
    ASSERT_TRUE(tree.Expand(m_registry, TVE_EXPAND));
    ASSERT_TRUE(tree.Expand(m_registry, TVE_COLLAPSE));
    EXPECT_EQ(m_view->announced.size(), announcedBefore);
}

// Without the focus, a tree that shows its selection always draws it in the palette's inactive
// selection colour; where the palette has none of its own, in the button face.
TEST_F(TreeViewTest, DrawsTheSelectionWithoutFocusInTheInactiveColour)
{
    auto* other = new QLineEdit(m_host.GetWidget());
    other->move(300, 10);
    other->show();
    focusTree();
    ASSERT_EQ(m_view->GetTreeCtrl().GetSelectedItem(), m_registry);
    // The colour behind the selected item's label, and beside its button (which stays unmarked).
    const auto colourAt = [&](bool label) {
        m_widget->viewport()->repaint();
        const QImage image = m_widget->viewport()->grab().toImage();
        const QRect row = m_widget->visualItemRect(qtItem(m_registry));
        const qreal ratio = image.devicePixelRatio();
        const int x = label ? row.right() - 3 : row.left() - 2;
        const int y = label ? row.center().y() : row.top() + 2; // clear of the dotted line
        return image.pixelColor(int(x * ratio), int(y * ratio));
    };
    const auto selectionColour = [&] { return colourAt(true); };
    const QColor base = m_widget->palette().color(QPalette::Base);

    // The style may shade the fill a little.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12
            && std::abs(a.blue() - b.blue()) < 12;
    };
    QPalette own = m_widget->palette();
    own.setColor(QPalette::Active, QPalette::Highlight, QColor(200, 0, 0));
    own.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0, 160, 0));
    m_widget->setPalette(own);
    EXPECT_TRUE(near(selectionColour(), QColor(200, 0, 0))) << selectionColour().name().toStdString();
    EXPECT_EQ(colourAt(false), base);
    other->setFocus();
    testing_support::pumpEvents();
    ASSERT_FALSE(m_widget->hasFocus());
    EXPECT_TRUE(near(selectionColour(), QColor(0, 160, 0))) << selectionColour().name().toStdString();
    EXPECT_EQ(colourAt(false), base);

    QPalette same = own;
    same.setColor(QPalette::Inactive, QPalette::Highlight, QColor(200, 0, 0));
    same.setColor(QPalette::Active, QPalette::Button, QColor(180, 180, 170));
    m_widget->setPalette(same);
    EXPECT_TRUE(near(selectionColour(), QColor(180, 180, 170))) << selectionColour().name().toStdString();
}

TEST_F(TreeViewTest, DrawsLinesAndButtonsOnlyAsItsStyleAsks)
{
    ASSERT_TRUE(m_host.ShowActive());
    // Counts the pixels left of the item's text, along its middle row, that are drawn darker than
    // the background: the dotted line's dots, or the button's box and its "+".
    const auto inkInBranch = [&](HTREEITEM item) {
        const QImage image = m_widget->viewport()->grab().toImage();
        const QRect row = m_widget->visualItemRect(qtItem(item));
        const qreal ratio = image.devicePixelRatio();
        int n = 0;
        for (int x = 0; x < row.left(); ++x)
            n += image.pixelColor(int(x * ratio), int(row.center().y() * ratio)).lightness() < 220;
        return n;
    };
    EXPECT_GT(inkInBranch(m_startup), 2); // the line to "Startup"
    EXPECT_GT(inkInBranch(m_temp), 2);
    m_view->ModifyStyle(TVS_HASLINES | TVS_HASBUTTONS, 0);
    m_view->GetTreeCtrl().GetCount();
    EXPECT_EQ(inkInBranch(m_startup), 0);
    EXPECT_EQ(inkInBranch(m_temp), 0);
}

TEST_F(TreeViewTest, DrawsButtonsAtTheRootOnlyWithLinesAtRoot)
{
    EXPECT_TRUE(m_widget->rootIsDecorated());
    m_view->ModifyStyle(TVS_LINESATROOT, 0);
    m_view->GetTreeCtrl().GetCount(); // the control follows the window's style on its next use
    EXPECT_FALSE(m_widget->rootIsDecorated());
}

// The owner of a tree control of its own hears its notifications through its message map.
class TreeOwner : public HostWnd {
public:
    std::vector<NMTREEVIEW> changes;

    void OnTreeSelchanged(NMHDR* pNMHDR, LRESULT* pResult)
    {
        changes.push_back(*reinterpret_cast<NMTREEVIEW*>(pNMHDR));
        *pResult = 0;
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TreeOwner, HostWnd)
    ON_NOTIFY(TVN_SELCHANGED, 77, OnTreeSelchanged)
END_MESSAGE_MAP()

TEST(TreeCtrl, SendsSelectionChangesToItsOwnerWithOldAndNewItem)
{
    TreeOwner owner;
    CTreeCtrl tree;
    const RECT rect{0, 0, 150, 150};
    ASSERT_TRUE(tree.Create(WS_VISIBLE | TVS_HASBUTTONS, rect, &owner, 77));
    HTREEITEM a = tree.InsertItem(TVIF_TEXT | TVIF_PARAM, "a", 0, 0, 0, 0, 11, TVI_ROOT, TVI_LAST);
    HTREEITEM b = tree.InsertItem(TVIF_TEXT | TVIF_PARAM, "b", 0, 0, 0, 0, 22, TVI_ROOT, TVI_LAST);
    ASSERT_TRUE(tree.SelectItem(a));
    ASSERT_TRUE(tree.SelectItem(b));
    ASSERT_EQ(owner.changes.size(), 2u);
    const NMTREEVIEW& second = owner.changes[1];
    EXPECT_EQ(second.hdr.code, TVN_SELCHANGED);
    EXPECT_EQ(second.hdr.idFrom, 77u);
    EXPECT_EQ(second.hdr.hwndFrom, tree.GetSafeHwnd());
    EXPECT_EQ(second.itemOld.hItem, a);
    EXPECT_EQ(second.itemOld.lParam, 11);
    EXPECT_EQ(second.itemNew.hItem, b);
    EXPECT_EQ(second.itemNew.lParam, 22);
    EXPECT_EQ(owner.changes[0].itemOld.hItem, nullptr);
    tree.DestroyWindow();
}

} // namespace
