#include "EventPump.h"
#include "controls_support.h"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using controls_test::HostWnd;

struct Entry {
    std::string name;
    std::string path;
};

// A list view that, as the program's does, answers every display request from the row's record.
class RecordListView : public CListView {
public:
    std::vector<NMLVDISPINFO> requests;
    std::vector<NMITEMACTIVATE> rightClicks;
    // When set, the answer points at this text instead of filling the buffer.
    const char* ownText = nullptr;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override
    {
        if (!CListView::PreCreateWindow(cs))
            return FALSE;
        cs.style = static_cast<LONG>((static_cast<DWORD>(cs.style) & ~LVS_TYPEMASK) | LVS_REPORT);
        return TRUE;
    }

    void OnGetdispinfo(NMHDR* pNMHDR, LRESULT* pResult)
    {
        auto* info = reinterpret_cast<NMLVDISPINFO*>(pNMHDR);
        requests.push_back(*info);
        if (!(info->item.mask & LVIF_TEXT))
            return;
        if (ownText) {
            info->item.pszText = const_cast<char*>(ownText);
            return;
        }
        const auto* entry = reinterpret_cast<const Entry*>(info->item.lParam);
        const std::string& text = info->item.iSubItem == 0 ? entry->name : entry->path;
        std::strncpy(info->item.pszText, text.c_str(), static_cast<std::size_t>(info->item.cchTextMax - 1));
        info->item.pszText[info->item.cchTextMax - 1] = '\0';
        *pResult = 0;
    }

    void OnRclick(NMHDR* pNMHDR, LRESULT* pResult)
    {
        rightClicks.push_back(*reinterpret_cast<NMITEMACTIVATE*>(pNMHDR));
        *pResult = 0;
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RecordListView, CListView)
    ON_NOTIFY_REFLECT(NM_RCLICK, OnRclick)
    ON_NOTIFY_REFLECT(LVN_GETDISPINFO, OnGetdispinfo)
END_MESSAGE_MAP()

class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_view = new RecordListView;
        const RECT rect{0, 0, 400, 300};
        ASSERT_TRUE(m_view->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, rect, &m_host, AFX_IDW_PANE_FIRST + 1,
                                   nullptr));
        CListCtrl& list = m_view->GetListCtrl();
        ASSERT_EQ(list.InsertColumn(0, "Program Name", LVCFMT_LEFT, 192, -1), 0);
        ASSERT_EQ(list.InsertColumn(1, "Path", LVCFMT_LEFT, 150, -1), 1);
        m_widget = dynamic_cast<QTreeView*>(m_view->GetWidget());
        ASSERT_NE(m_widget, nullptr);
    }

    void TearDown() override
    {
        if (m_view->GetSafeHwnd())
            m_view->DestroyWindow();
    }

    int add(int position, Entry& entry)
    {
        LVITEM item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = position;
        item.pszText = LPSTR_TEXTCALLBACK;
        item.lParam = reinterpret_cast<LPARAM>(&entry);
        return m_view->GetListCtrl().InsertItem(&item);
    }

    void addRows(int n)
    {
        m_entries.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            m_entries[static_cast<std::size_t>(i)] = {"row" + std::to_string(i), "C:\\p" + std::to_string(i)};
            ASSERT_EQ(add(i, m_entries[static_cast<std::size_t>(i)]), i);
        }
    }

    QPoint rowCentre(int row) const
    {
        return m_widget->visualRect(m_widget->model()->index(row, 0)).center();
    }

    std::vector<int> selectedRows() const
    {
        std::vector<int> rows;
        const CListCtrl& list = m_view->GetListCtrl();
        for (int i = list.GetNextItem(-1, LVNI_SELECTED); i != -1; i = list.GetNextItem(i, LVNI_SELECTED))
            rows.push_back(i);
        return rows;
    }

    HostWnd m_host;
    RecordListView* m_view = nullptr;
    QTreeView* m_widget = nullptr;
    std::vector<Entry> m_entries;
};

TEST_F(ListViewTest, ShowsColumnsAsInserted)
{
    QHeaderView* header = m_widget->header();
    EXPECT_FALSE(header->isHidden());
    EXPECT_EQ(m_widget->model()->headerData(0, Qt::Horizontal).toString(), "Program Name");
    EXPECT_EQ(m_widget->model()->headerData(1, Qt::Horizontal).toString(), "Path");
    EXPECT_EQ(header->sectionSize(0), 192);
    EXPECT_EQ(m_view->GetListCtrl().GetColumnWidth(1), 150);
    EXPECT_EQ(m_view->GetListCtrl().InsertColumn(7, "Right", LVCFMT_RIGHT, 50), 2);
    EXPECT_EQ(m_widget->model()->headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>()
                  & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
}

TEST_F(ListViewTest, AsksTheOwnerForEveryCellItShowsAndKeepsNoText)
{
    Entry entry{"Backup.Agent", "C:\\Tools\\Backup.Agent.exe"};
    ASSERT_EQ(add(0, entry), 0);
    const QAbstractItemModel* model = m_widget->model();
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), "C:\\Tools\\Backup.Agent.exe");
    ASSERT_FALSE(m_view->requests.empty());
    const NMLVDISPINFO& request = m_view->requests.back();
    EXPECT_EQ(request.hdr.code, LVN_GETDISPINFO);
    EXPECT_EQ(request.hdr.hwndFrom, m_view->GetSafeHwnd());
    EXPECT_TRUE(request.item.mask & LVIF_TEXT);
    EXPECT_EQ(request.item.iItem, 0);
    EXPECT_EQ(request.item.iSubItem, 1);
    EXPECT_EQ(request.item.lParam, reinterpret_cast<LPARAM>(&entry));
    EXPECT_GE(request.item.cchTextMax, 260);

    // The record changes; the list shows the change, since it asks again.
    entry.name = "Renamed";
    EXPECT_EQ(m_view->GetListCtrl().GetItemText(0, 0), "Renamed");
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), "Renamed");

    // Painting asks too.
    m_view->requests.clear();
    m_host.ShowActive();
    m_widget->viewport()->grab();
    EXPECT_FALSE(m_view->requests.empty());
}

TEST_F(ListViewTest, CutsTheAnswerAtTheRequestsCapacity)
{
    Entry entry{"Backup.Agent", "path"};
    ASSERT_EQ(add(0, entry), 0);
    char buffer[5] = "zzzz";
    EXPECT_EQ(m_view->GetListCtrl().GetItemText(0, 0, buffer, 5), 4);
    EXPECT_STREQ(buffer, "Back");
    EXPECT_EQ(m_view->requests.back().item.cchTextMax, 5);

    // An owner that answers with a text of its own is cut the same way.
    const std::string longText(400, 'x');
    m_view->ownText = longText.c_str();
    EXPECT_EQ(m_view->GetListCtrl().GetItemText(0, 0).GetLength(), 259);
    EXPECT_EQ(m_view->GetListCtrl().GetItemText(0, 0, buffer, 5), 4);
    EXPECT_STREQ(buffer, "xxxx");
}

TEST_F(ListViewTest, InsertsAtThePositionAppendingPastTheEnd)
{
    Entry a{"a", ""}, b{"b", ""}, c{"c", ""}, d{"d", ""};
    CListCtrl& list = m_view->GetListCtrl();
    EXPECT_EQ(add(5, a), 0);
    EXPECT_EQ(add(1, b), 1);
    EXPECT_EQ(add(99, c), 2);
    EXPECT_EQ(add(0, d), 0);
    ASSERT_EQ(list.GetItemCount(), 4);
    const Entry* order[] = {&d, &a, &b, &c};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.GetItemData(i), reinterpret_cast<DWORD_PTR>(order[i])) << i;

    LVITEM bad{};
    bad.mask = LVIF_TEXT;
    bad.pszText = const_cast<char*>("x");
    bad.iItem = -1;
    EXPECT_EQ(list.InsertItem(&bad), -1);
    bad.iItem = 0;
    bad.iSubItem = 1;
    EXPECT_EQ(list.InsertItem(&bad), -1);
    EXPECT_EQ(list.InsertItem(nullptr), -1);
    EXPECT_EQ(list.GetItemCount(), 4);

    // A row with a text of its own shows that text without asking.
    EXPECT_EQ(list.InsertItem(4, "plain"), 4);
    m_view->requests.clear();
    EXPECT_EQ(list.GetItemText(4, 0), "plain");
    EXPECT_TRUE(m_view->requests.empty());

    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetItemData(0), 0u);
    EXPECT_EQ(list.GetItemText(0, 0), "");
}

TEST_F(ListViewTest, SelectsLikeTheSystemListAndReportsInIndexOrder)
{
    addRows(6);
    ASSERT_TRUE(m_host.ShowActive());
    m_widget->setFocus();
    QWidget* viewport = m_widget->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(4));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, rowCentre(1));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, rowCentre(2));
    CListCtrl& list = m_view->GetListCtrl();
    EXPECT_EQ(list.GetSelectedCount(), 3u);
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(list.GetNextItem(2, LVNI_SELECTED), 4);
    EXPECT_EQ(list.GetNextItem(4, LVNI_SELECTED), -1);

    // Ctrl+click takes a row out again; Shift+click selects the range from the last click.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, rowCentre(1));
    EXPECT_EQ(selectedRows(), (std::vector<int>{2, 4}));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(5));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, rowCentre(3));
    EXPECT_EQ(selectedRows(), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(list.GetItemState(4, LVIS_SELECTED), LVIS_SELECTED);
    std::vector<int> byPosition;
    for (POSITION pos = list.GetFirstSelectedItemPosition(); pos;)
        byPosition.push_back(list.GetNextSelectedItem(pos));
    EXPECT_EQ(byPosition, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(list.GetItemState(0, LVIS_SELECTED), 0u);

    EXPECT_TRUE(list.SetItemState(-1, 0, LVIS_SELECTED));
    EXPECT_EQ(list.GetSelectedCount(), 0u);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
    EXPECT_EQ(list.GetFirstSelectedItemPosition(), nullptr);
}

// The selection as the walk over it reports it, asked for again after each change of the rows.
TEST_F(ListViewTest, TheSelectedRowsMoveWithRowsInsertedAndDeleted)
{
    addRows(6);
    CListCtrl& list = m_view->GetListCtrl();
    for (int row : {1, 3, 4})
        ASSERT_TRUE(list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 3, 4}));
    ASSERT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(selectedRows(), (std::vector<int>{0, 2, 3}));
    Entry added{"added", "C:\\added"};
    ASSERT_EQ(add(0, added), 0);
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 3, 4}));
    ASSERT_TRUE(list.DeleteItem(3));
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 3}));
    EXPECT_EQ(list.GetSelectedCount(), 2u);
    ASSERT_TRUE(list.SetItemState(1, 0, LVIS_SELECTED));
    EXPECT_EQ(selectedRows(), (std::vector<int>{3}));
    ASSERT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(selectedRows(), (std::vector<int>{}));
    addRows(3);
    EXPECT_EQ(selectedRows(), (std::vector<int>{}));
}

TEST_F(ListViewTest, NavigationKeysSelectTheRowTheyReach)
{
    addRows(4);
    ASSERT_TRUE(m_host.ShowActive());
    m_widget->setFocus();
    // Home on the row that already has the focus still selects it, as in the system list.
    struct Step {
        Qt::Key key;
        std::vector<int> selected;
    };
    for (const Step& step : {Step{Qt::Key_Home, {0}}, Step{Qt::Key_Down, {1}}, Step{Qt::Key_End, {3}},
                             Step{Qt::Key_End, {3}}, Step{Qt::Key_Home, {0}}}) {
        QTest::keyClick(m_widget, step.key);
        EXPECT_EQ(selectedRows(), step.selected);
    }
    m_view->GetListCtrl().SetItemState(-1, 0, LVIS_SELECTED);
    QTest::keyClick(m_widget, Qt::Key_Home);
    EXPECT_EQ(selectedRows(), (std::vector<int>{0}));
}

TEST_F(ListViewTest, ReportsARightClickAndNeverSortsOnAHeaderClick)
{
    addRows(3);
    ASSERT_TRUE(m_host.ShowActive());
    QTest::mouseClick(m_widget->viewport(), Qt::RightButton, {}, rowCentre(2));
    ASSERT_EQ(m_view->rightClicks.size(), 1u);
    EXPECT_EQ(m_view->rightClicks[0].hdr.code, NM_RCLICK);
    EXPECT_EQ(m_view->rightClicks[0].iItem, 2);

    QHeaderView* header = m_widget->header();
    const QPoint heading(header->sectionViewportPosition(0) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, heading);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, heading);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_view->GetListCtrl().GetItemText(i, 0), ("row" + std::to_string(i)).c_str());
}

TEST_F(ListViewTest, DrawsTheSelectionOnlyWhileFocused)
{
    addRows(3);
    ASSERT_TRUE(m_host.ShowActive());
    m_view->GetListCtrl().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    const QColor highlight = m_widget->palette().color(QPalette::Active, QPalette::Highlight);
    const auto paintsHighlight = [&] {
        const QImage image = m_widget->viewport()->grab().toImage();
        const QPoint at = rowCentre(1);
        for (int x = 2; x < 40; ++x)
            if (image.pixelColor(x * image.devicePixelRatio(), at.y() * image.devicePixelRatio()) == highlight)
                return true;
        return false;
    };
    m_widget->setFocus();
    testing_support::pumpEvents();
    ASSERT_TRUE(m_widget->hasFocus());
    EXPECT_TRUE(paintsHighlight());
    m_widget->clearFocus();
    testing_support::pumpEvents();
    EXPECT_FALSE(paintsHighlight());
}

// A name with a line break or other control characters stays on its one line: every row keeps
// the height of a plain row, and the characters show as boxes between the letters.
TEST_F(ListViewTest, ControlCharactersKeepEveryRowOneLineHigh)
{
    ASSERT_TRUE(m_host.ShowActive());
    Entry plain{"abcd", "C:\\plain"};
    ASSERT_EQ(add(0, plain), 0);
    testing_support::pumpEvents();
    const int plainHeight = m_widget->visualRect(m_widget->model()->index(0, 0)).height();
    ASSERT_GT(plainHeight, 0);

    m_view->GetListCtrl().DeleteAllItems();
    Entry broken{"ab\ncd", "C:\\x\r\ny"};
    Entry tabbed{"ab\tc\x01d", "C:\\t"};
    ASSERT_EQ(add(0, broken), 0);
    ASSERT_EQ(add(1, plain), 1);
    ASSERT_EQ(add(2, tabbed), 2);
    m_widget->doItemsLayout();
    testing_support::pumpEvents();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column)
            EXPECT_EQ(m_widget->visualRect(m_widget->model()->index(row, column)).height(), plainHeight) << row;

    // Where the ink of a row's name lies: its rows from top to bottom and its rightmost column.
    const QImage image = m_widget->viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const auto ink = [&](int row) {
        const QRect cell = m_widget->visualRect(m_widget->model()->index(row, 0));
        int top = cell.bottom(), bottom = cell.top(), right = cell.left();
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x < cell.right(); ++x)
                if (image.pixelColor(int(x * ratio), int(y * ratio)).lightness() < 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    right = std::max(right, x);
                }
        return std::array<int, 3>{top - cell.top(), bottom - cell.top(), right};
    };
    const auto one = ink(0), two = ink(1);
    EXPECT_GT(one[2], two[2]) << "the line break shows as a mark between the letters";
    EXPECT_LE(one[1] - one[0], m_widget->fontMetrics().height());
    EXPECT_GE(one[0], two[0] - 2);
    EXPECT_LE(one[1], two[1] + 2);
    // The exact text is what the owner gave; only the drawing differs.
    EXPECT_EQ(m_widget->model()->index(0, 0).data().toString(), QString("ab\ncd"));
}

// An item's text fills a buffer of exactly its size, and a shorter one up to its end, and no byte
// past it.
TEST_F(ListViewTest, GetItemFillsTheBufferToItsSizeAndNoByteFurther)
{
    CListCtrl& list = m_view->GetListCtrl();
    ASSERT_EQ(list.InsertItem(0, "Backup.Agent"), 0);
    ASSERT_TRUE(list.SetItemText(0, 1, "C:\\Tools"));
    const char guard = 'Z';
    struct Case {
        int subItem;
        int capacity; // with the NUL
        const char* expected;
    };
    for (const Case& c : {Case{0, 13, "Backup.Agent"}, Case{0, 12, "Backup.Agen"}, Case{0, 1, ""},
                          Case{1, 9, "C:\\Tools"}, Case{1, 8, "C:\\Tool"}}) {
        std::string buffer(static_cast<std::size_t>(c.capacity) + 1, 'x');
        buffer.back() = guard;
        LVITEM item{};
        item.mask = LVIF_TEXT;
        item.iItem = 0;
        item.iSubItem = c.subItem;
        item.pszText = buffer.data();
        item.cchTextMax = c.capacity;
        ASSERT_TRUE(list.GetItem(&item));
        EXPECT_STREQ(buffer.c_str(), c.expected) << c.capacity;
        EXPECT_EQ(buffer.back(), guard) << c.capacity;
    }
}

// The model behind the list keeps Qt's rules for item models through every change the control
// makes.
TEST_F(ListViewTest, ItsModelKeepsTheItemModelRules)
{
    static QStringList failures;
    failures.clear();
    const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains("FAIL"))
            failures << text;
    });
    {
        QAbstractItemModelTester tester(m_widget->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
        CListCtrl& list = m_view->GetListCtrl();
        addRows(4);
        list.InsertItem(1, "own");
        list.SetItemText(1, 1, "C:\\own");
        list.DeleteItem(0);
        list.DeleteItem(list.GetItemCount() - 1);
        list.InsertColumn(2, "Extra", LVCFMT_RIGHT, 40, -1);
        list.DeleteColumn(2);
        list.DeleteAllItems();
        addRows(2);
    }
    qInstallMessageHandler(before);
    EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
}

} // namespace
