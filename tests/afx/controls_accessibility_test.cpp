// What a screen reader hears of the controls, read through Qt's accessibility interface: a
// control is named by its window text, the tree's one column never by Qt's "1", every row and
// cell by what it shows.

#include "controls_support.h"

#include <QAccessible>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using controls_test::HostWnd;

QString nameOf(QAccessibleInterface* iface)
{
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<none>");
}

// The names of an item view's children, header cells first, as Qt lists them.
QStringList childNames(QWidget* view)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
    QStringList names;
    for (int i = 0; iface && i < iface->childCount(); ++i)
        names << nameOf(iface->child(i));
    return names;
}

// Rows whose every cell is asked of the owner, as the program's list does.
class CallbackListView : public CListView {
public:
    std::vector<std::pair<std::string, std::string>> rows;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override
    {
        if (!CListView::PreCreateWindow(cs))
            return FALSE;
        cs.style = static_cast<LONG>((static_cast<DWORD>(cs.style) & ~LVS_TYPEMASK) | LVS_REPORT);
        return TRUE;
    }

    void OnGetdispinfo(NMHDR* pNMHDR, LRESULT* pResult)
    {
        LVITEM& item = reinterpret_cast<NMLVDISPINFO*>(pNMHDR)->item;
        const auto& row = rows[static_cast<size_t>(item.lParam)];
        const std::string& text = item.iSubItem == 0 ? row.first : row.second;
        std::strncpy(item.pszText, text.c_str(), static_cast<size_t>(item.cchTextMax - 1));
        item.pszText[item.cchTextMax - 1] = '\0';
        *pResult = 0;
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CallbackListView, CListView)
    ON_NOTIFY_REFLECT(LVN_GETDISPINFO, OnGetdispinfo)
END_MESSAGE_MAP()

TEST(Accessibility, TheTreesColumnIsNamedAsTheTreeIsAndNeverOne)
{
    HostWnd host;
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, RECT{0, 0, 200, 200}, &host, 100));
    for (const char* category : {"Registry", "Startup", "Temp"})
        tree.InsertItem(category);
    ASSERT_TRUE(host.ShowActive());
    EXPECT_EQ(childNames(tree.GetWidget()), (QStringList{"", "Registry", "Startup", "Temp"}));

    tree.SetWindowText("Categories");
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(tree.GetWidget());
    EXPECT_EQ(nameOf(iface), "Categories");
    EXPECT_EQ(childNames(tree.GetWidget()), (QStringList{"Categories", "Registry", "Startup", "Temp"}));
    CString text;
    tree.GetWindowText(text);
    EXPECT_EQ(text, "Categories");
}

TEST(Accessibility, AListIsNamedByItsWindowTextItsColumnsByHeadingAndItsCellsByWhatTheyShow)
{
    HostWnd host;
    auto* view = new CallbackListView; // deletes itself with its window
    view->rows = {{"Updater", "C:\\Tools\\updater.exe"}, {"Agent", "C:\\agent.exe"}};
    // A name given at creation counts as the window text does.
    ASSERT_TRUE(view->Create(nullptr, "Programs", AFX_WS_DEFAULT_VIEW, RECT{0, 0, 400, 200}, &host,
                             AFX_IDW_PANE_FIRST, nullptr));
    CListCtrl& list = view->GetListCtrl();
    list.InsertColumn(0, "Program Name", LVCFMT_LEFT, 150);
    list.InsertColumn(1, "Path", LVCFMT_LEFT, 200);
    for (int i = 0; i < 2; ++i)
        list.InsertItem(LVIF_TEXT | LVIF_PARAM, i, LPSTR_TEXTCALLBACK, 0, 0, 0, i);
    ASSERT_TRUE(host.ShowActive());

    EXPECT_EQ(nameOf(QAccessible::queryAccessibleInterface(view->GetWidget())), "Programs");
    EXPECT_EQ(childNames(view->GetWidget()), (QStringList{"Program Name", "Path", "Updater", "C:\\Tools\\updater.exe",
                                                          "Agent", "C:\\agent.exe"}));
    view->SetWindowText("Startup programs");
    EXPECT_EQ(nameOf(QAccessible::queryAccessibleInterface(view->GetWidget())), "Startup programs");
    view->DestroyWindow();
}

} // namespace
