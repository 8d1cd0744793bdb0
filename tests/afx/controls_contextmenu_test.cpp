// Context menus asked of the list and the tree: a right click whose NM_RCLICK the owner leaves
// alone, a right click on a plain window, Shift+F10 and the Menu key; what a handler finds out where to put the menu with
// (GetItemRect, HitTest, ClientToScreen); and an unhandled request going on to the parent.

#include "controls_support.h"

#include <QApplication>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts a three-row report list and a small tree into one parent window, sends their Qt widgets
// simulated mouse and key events, and checks what the message handlers recorded. The list's class
// and the parent's class each push a Call when WM_CONTEXTMENU reaches them, so the two vectors
// together show where a request stopped. The tree and the plain window have no handler, so their
// requests land in the parent's vector. The fixture builds the windows afresh for each test, but
// within a test the vectors keep growing until they are cleared.
struct Call {
    CWnd* window; // the window that handled it
    CWnd* pWnd;   // the window it names
    CPoint point;
};

// The parent, which hears what its children leave alone.
class ContextHost : public controls_test::HostWnd {
public:
    std::vector<Call> calls;
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point) { calls.push_back({this, pWnd, point}); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ContextHost, controls_test::HostWnd)
    ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

// A report list that answers NM_RCLICK as it is told and, asked for a context menu from the
// keyboard, finds the point below the focused row's label, as a program's handler does.
class MenuListView : public CListView {
public:
    std::vector<std::string> heard;
    std::vector<Call> calls;
    LRESULT rclickResult = 0;
    bool passOn = false;
    // Stays (-1, -1) unless the keyboard branch of OnContextMenu finds a label rectangle.
    CPoint placed{-1, -1};

    BOOL PreCreateWindow(CREATESTRUCT& cs) override
    {
        if (!CListView::PreCreateWindow(cs))
            return FALSE;
        // The view type is a value in a two-bit field, not a set of flags, so the field is cleared
        // first: OR-ing LVS_REPORT (1) onto a leftover 2 would give 3, which is LVS_LIST.
        cs.style = static_cast<LONG>((static_cast<DWORD>(cs.style) & ~LVS_TYPEMASK) | LVS_REPORT);
        return TRUE;
    }

    // A result of 0 lets the click go on to become WM_CONTEXTMENU; with 1 the request is never
    // made.
    void OnRclick(NMHDR*, LRESULT* pResult)
    {
        heard.push_back("NM_RCLICK");
        *pResult = rclickResult;
    }

    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point)
    {
        heard.push_back("WM_CONTEXTMENU");
        calls.push_back({this, pWnd, point});
        // A request from the keyboard has no pointer position and carries (-1, -1) instead.
        if (point == CPoint(-1, -1)) {
            CListCtrl& list = GetListCtrl();
            CRect label;
            if (list.GetItemRect(list.GetNextItem(-1, LVNI_FOCUSED), &label, LVIR_LABEL)) {
                // GetItemRect answers in client coordinates, while a menu is placed in screen
                // coordinates. Both corners are converted, so left and bottom can be used
                // directly.
                ClientToScreen(&label);
                placed = CPoint(label.left, label.bottom);
            }
        }
        // The base handler hands the request on to the parent with the window and point unchanged;
        // without this call it ends here.
        if (passOn)
            CListView::OnContextMenu(pWnd, point);
    }

    DECLARE_MESSAGE_MAP()
};

// NM_RCLICK is a notification to the list's parent. The reflect entry brings it back to the view,
// which can then set the result itself.
BEGIN_MESSAGE_MAP(MenuListView, CListView)
    ON_NOTIFY_REFLECT(NM_RCLICK, OnRclick)
    ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

class ContextMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An MFC view deletes itself once its window is destroyed, so it lives on the heap and
        // TearDown calls DestroyWindow, not delete.
        m_view = new MenuListView;
        ASSERT_TRUE(m_view->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, RECT{0, 0, 300, 300}, &m_host,
                                   AFX_IDW_PANE_FIRST, nullptr));
        CListCtrl& list = m_view->GetListCtrl();
        list.InsertColumn(0, "Program Name", LVCFMT_LEFT, 120);
        list.InsertColumn(1, "Path", LVCFMT_LEFT, 100);
        // Inserting at the current count appends, which gives Updater row 0, Agent row 1 and Notes
        // row 2. The tests rely on these numbers.
        for (const char* name : {"Updater", "Agent", "Notes"})
            list.InsertItem(list.GetItemCount(), name);
        m_list = dynamic_cast<QTreeView*>(m_view->GetWidget());
        ASSERT_NE(m_list, nullptr);

        ASSERT_TRUE(m_tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, RECT{300, 0, 480, 300}, &m_host, 100));
        m_registry = m_tree.InsertItem("Registry");
        // Run stays hidden under the collapsed Registry item until a test expands it.
        m_child = m_tree.InsertItem("Run", m_registry);
        m_startup = m_tree.InsertItem("Startup");
        m_treeWidget = dynamic_cast<QTreeWidget*>(m_tree.GetWidget());
        ASSERT_NE(m_treeWidget, nullptr);
        ASSERT_TRUE(m_host.ShowActive());
    }

    void TearDown() override
    {
        if (m_view->GetSafeHwnd())
            m_view->DestroyWindow();
    }

    // visualRect answers in viewport coordinates, so clicks at this point must go to viewport()
    // and not to the view itself.
    QPoint rowCentre(int row) const { return m_list->visualRect(m_list->model()->index(row, 0)).center(); }

    // Declared before m_tree, so the tree is destroyed first, while its parent still exists.
    ContextHost m_host;
    MenuListView* m_view = nullptr;
    QTreeView* m_list = nullptr;
    CTreeCtrl m_tree;
    QTreeWidget* m_treeWidget = nullptr;
    HTREEITEM m_registry = nullptr;
    HTREEITEM m_child = nullptr;
    HTREEITEM m_startup = nullptr;
};

TEST_F(ContextMenuTest, ARightClickTheOwnerLeavesAloneAsksForAContextMenuAtThePointer)
{
    const struct {
        LRESULT rclickResult;
        bool passOn;
        QPoint at; // null: below the rows
        std::vector<std::string> heard;
        size_t hostCalls;
    } cases[] = {
        {0, false, rowCentre(1), {"NM_RCLICK", "WM_CONTEXTMENU"}, 0},
        {0, true, rowCentre(2), {"NM_RCLICK", "WM_CONTEXTMENU"}, 1},
        {0, false, QPoint(), {"NM_RCLICK", "WM_CONTEXTMENU"}, 0},
        // The owner took the click: no menu.
        {1, false, rowCentre(1), {"NM_RCLICK"}, 0},
    };
    for (const auto& c : cases) {
        // All cases share one view and one host. Without clearing, calls[0] would still be the
        // first case's request.
        m_view->heard.clear();
        m_view->calls.clear();
        m_host.calls.clear();
        m_view->rclickResult = c.rclickResult;
        m_view->passOn = c.passOn;
        // isNull() is true for (0, 0), so the default QPoint can stand for a spot five pixels
        // above the viewport's bottom edge.
        const QPoint at = c.at.isNull() ? QPoint(20, m_list->viewport()->height() - 5) : c.at;
        QTest::mouseClick(m_list->viewport(), Qt::RightButton, {}, at);
        EXPECT_EQ(m_view->heard, c.heard) << c.rclickResult << c.passOn;
        EXPECT_EQ(m_host.calls.size(), c.hostCalls);
        // When the owner took the click there is no call to look at, and calls[0] would read past
        // the end.
        if (m_view->calls.empty())
            continue;
        const QPoint screen = m_list->viewport()->mapToGlobal(at);
        EXPECT_EQ(m_view->calls[0].pWnd, m_view);
        EXPECT_EQ(m_view->calls[0].point, CPoint(screen.x(), screen.y()));
        // Passed on, the parent hears of the same window and point.
        if (c.hostCalls) {
            EXPECT_EQ(m_host.calls[0].pWnd, m_view);
            EXPECT_EQ(m_host.calls[0].point, m_view->calls[0].point);
        }
    }
}

TEST_F(ContextMenuTest, ATreeWithoutAHandlerLeavesTheRightClickToItsParent)
{
    // Selecting another item first makes it visible if the right click on Registry moves the
    // selection.
    m_tree.SelectItem(m_startup);
    CRect label;
    ASSERT_TRUE(m_tree.GetItemRect(m_registry, &label, TRUE));
    // The label is in the tree's client coordinates but the click is in its viewport's, so the
    // viewport's offset is taken off: with an offset of (1, 1), a centre of (40, 10) becomes (39,
    // 9).
    const QPoint at = QPoint(label.left + label.Width() / 2, label.top + label.Height() / 2)
        - m_treeWidget->viewport()->geometry().topLeft();
    QTest::mouseClick(m_treeWidget->viewport(), Qt::RightButton, {}, at);
    ASSERT_EQ(m_host.calls.size(), 1u);
    EXPECT_EQ(m_host.calls[0].pWnd, &m_tree);
    const QPoint screen = m_treeWidget->viewport()->mapToGlobal(at);
    EXPECT_EQ(m_host.calls[0].point, CPoint(screen.x(), screen.y()));
    // The click only pointed at the item.
    EXPECT_EQ(m_tree.GetSelectedItem(), m_startup);
    // What the item under the point is, for the handler to decide on its menu.
    CPoint client(screen.x(), screen.y());
    m_tree.ScreenToClient(&client);
    UINT flags = 0;
    EXPECT_EQ(m_tree.HitTest(client, &flags), m_registry);
    EXPECT_EQ(flags, TVHT_ONITEMLABEL);
}

TEST_F(ContextMenuTest, AWindowOfTheProgramsOwnAsksForItsMenuAsTheRightButtonComesUp)
{
    CWnd plain;
    ASSERT_TRUE(plain.Create(nullptr, nullptr, WS_VISIBLE, RECT{0, 300, 100, 350}, &m_host, 200));
    // Press and release are sent separately to show that the press alone asks for nothing.
    QTest::mousePress(plain.GetWidget(), Qt::RightButton, {}, QPoint(10, 20));
    EXPECT_TRUE(m_host.calls.empty());
    QTest::mouseRelease(plain.GetWidget(), Qt::RightButton, {}, QPoint(10, 20));
    ASSERT_EQ(m_host.calls.size(), 1u);
    EXPECT_EQ(m_host.calls[0].pWnd, &plain);
    const QPoint screen = plain.GetWidget()->mapToGlobal(QPoint(10, 20));
    EXPECT_EQ(m_host.calls[0].point, CPoint(screen.x(), screen.y()));
    QTest::mouseClick(plain.GetWidget(), Qt::LeftButton, {}, QPoint(10, 20));
    EXPECT_EQ(m_host.calls.size(), 1u);
}

TEST_F(ContextMenuTest, FromTheKeyboardThePointIsMinusOneAndTheHandlerPlacesTheMenuByTheFocusedRow)
{
    CListCtrl& list = m_view->GetListCtrl();
    // The second argument holds the new state and the third the mask of bits to change;
    // LVNI_FOCUSED then finds row 2 in the handler.
    list.SetItemState(2, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    m_list->setFocus();
    for (auto [key, modifiers] : {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
        m_view->calls.clear();
        // Reset so that the second key cannot pass on the position left by the first.
        m_view->placed = CPoint(-1, -1);
        QTest::keyClick(m_list, key, modifiers);
        ASSERT_EQ(m_view->calls.size(), 1u) << key;
        EXPECT_EQ(m_view->calls[0].pWnd, m_view);
        EXPECT_EQ(m_view->calls[0].point, CPoint(-1, -1));
        const QRect row = m_list->visualRect(m_list->model()->index(2, 0));
        // QRect::bottom() is top + height - 1, but CRect's bottom is one past the last pixel. For
        // a top of 20 and a height of 18 the handler gives 38, not 37.
        const QPoint below = m_list->viewport()->mapToGlobal(QPoint(row.left(), row.top() + row.height()));
        EXPECT_EQ(m_view->placed, CPoint(below.x(), below.y())) << key;
    }
    EXPECT_TRUE(m_host.calls.empty());

    // The tree has no handler: its parent is asked, naming the tree.
    m_treeWidget->setFocus();
    QTest::keyClick(m_treeWidget, Qt::Key_Menu);
    ASSERT_EQ(m_host.calls.size(), 1u);
    EXPECT_EQ(m_host.calls[0].pWnd, &m_tree);
    EXPECT_EQ(m_host.calls[0].point, CPoint(-1, -1));
}

TEST_F(ContextMenuTest, ItemRectanglesAndHitTestsAgree)
{
    CListCtrl& list = m_view->GetListCtrl();
    for (int row = 0; row < 3; ++row) {
        CRect bounds;
        CRect label;
        CRect icon;
        ASSERT_TRUE(list.GetItemRect(row, &bounds, LVIR_BOUNDS));
        ASSERT_TRUE(list.GetItemRect(row, &label, LVIR_LABEL));
        ASSERT_TRUE(list.GetItemRect(row, &icon, LVIR_ICON));
        EXPECT_EQ(bounds.Width(), 220) << row; // both columns
        EXPECT_EQ(label.Width(), 120) << row;
        EXPECT_EQ(icon.Width(), 0) << row;     // no images
        UINT flags = 0;
        EXPECT_EQ(list.HitTest(CPoint(label.left + 5, label.top + label.Height() / 2), &flags), row);
        EXPECT_EQ(flags, LVHT_ONITEMLABEL);
        LVHITTESTINFO info{};
        // With columns of 120 and 100, this point is 215 pixels from the left edge, which is
        // inside Path, subitem 1.
        info.pt = CPoint(bounds.right - 5, bounds.top + bounds.Height() / 2);
        EXPECT_EQ(list.HitTest(&info), row);
        EXPECT_EQ(info.iSubItem, 1);
    }
    CRect none;
    // The rows are 0 to 2, so 3 is the first index past the end; below, 7 is none of the LVIR_
    // codes.
    EXPECT_FALSE(list.GetItemRect(3, &none, LVIR_BOUNDS));
    EXPECT_FALSE(list.GetItemRect(0, &none, 7));
    // The view is 300 by 300: a y of 280 is inside it but under the rows, while the other points
    // lie outside and report the side they missed on.
    const struct {
        CPoint at;
        int row;
        UINT flags;
    } misses[] = {
        {CPoint(10, 280), -1, LVHT_NOWHERE},
        {CPoint(10, -5), -1, LVHT_ABOVE},
        {CPoint(10, 400), -1, LVHT_BELOW},
        {CPoint(-5, 10), -1, LVHT_TOLEFT},
    };
    for (const auto& m : misses) {
        UINT flags = 0;
        EXPECT_EQ(list.HitTest(m.at, &flags), m.row) << m.at.x << "," << m.at.y;
        EXPECT_EQ(flags, m.flags) << m.at.x << "," << m.at.y;
    }

    CRect line;
    CRect text;
    // FALSE asks for the item's whole line, TRUE for its text alone.
    ASSERT_TRUE(m_tree.GetItemRect(m_startup, &line, FALSE));
    ASSERT_TRUE(m_tree.GetItemRect(m_startup, &text, TRUE));
    EXPECT_LT(text.Width(), line.Width());
    UINT flags = 0;
    EXPECT_EQ(m_tree.HitTest(CPoint(text.left + 2, text.top + 2), &flags), m_startup);
    EXPECT_EQ(flags, TVHT_ONITEMLABEL);
    // Near the line's right end the point is past the text, yet the hit still names the item.
    EXPECT_EQ(m_tree.HitTest(CPoint(line.right - 2, line.top + 2), &flags), m_startup);
    EXPECT_EQ(flags, TVHT_ONITEMRIGHT);
    EXPECT_EQ(m_tree.HitTest(CPoint(5, 290), &flags), nullptr);
    EXPECT_EQ(flags, TVHT_NOWHERE);
    // Inside a collapsed item an item has no place on the screen.
    EXPECT_FALSE(m_tree.GetItemRect(m_child, &line, FALSE));
    m_tree.Expand(m_registry, TVE_EXPAND);
    EXPECT_TRUE(m_tree.GetItemRect(m_child, &line, FALSE));
}

} // namespace
