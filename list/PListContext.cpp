// The list's context menu (a right click, Shift+F10, the Menu key) and its Copy Command.

#include "list/PList.h"
#include "list/PlaceCategories.h"
#include "list/PlaceCommands.h"

#include "win/StartupModel.h"

#include <cstring>

using namespace machine::startup;

namespace {

// The command line of a row: the startup set's, else the row's second column (a Run value's data).
CString CommandOfRow(CPList& view, int row)
{
    if (const Entry* entry = view.RowEntry(row))
        return CString(entry->command);
    return CString();
}

} // namespace

// Only a category of programs has the menu: "Temp", and a list before any category, hold none its
// items could act on. A right click on a row that is not selected selects it alone first, as
// Explorer's lists do; from the keyboard (the point is -1, -1) the menu stands below the focused
// row, or at the list's corner.
void CPList::OnContextMenu(CWnd* /*pWnd*/, CPoint point)
{
    if (m_category != "Registry" && m_category != "Startup" && !FindPlaceCategory(m_category))
        return;
    CListCtrl& list = GetListCtrl();
    if (point.x == -1 && point.y == -1) {
        CRect label;
        int focused = list.GetNextItem(-1, LVNI_FOCUSED);
        if (focused == -1)
            focused = list.GetNextItem(-1, LVNI_SELECTED);
        if (focused != -1 && list.GetItemRect(focused, &label, LVIR_LABEL))
            point = CPoint(label.left, label.bottom);
        else
            point = CPoint(0, 0);
        ClientToScreen(&point);
    } else {
        CPoint client = point;
        ScreenToClient(&client);
        const int row = list.HitTest(client);
        if (row != -1 && !(list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED)) {
            list.SetItemState(-1, 0, LVIS_SELECTED);
            list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
    }
    CMenu menu;
    CMenu* popup = LoadListContextMenu(menu);
    // The frame runs the update pass over the items and routes the choice as its menus' commands.
    CWnd* owner = GetParentFrame();
    if (popup != nullptr)
        popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, owner != nullptr ? owner : this);
}

void CPList::OnUpdateCopyCommand(CCmdUI* pCmdUI)
{
    CListCtrl& list = GetListCtrl();
    BOOL any = FALSE;
    for (int item = list.GetNextItem(-1, LVNI_SELECTED); item != -1 && !any; item = list.GetNextItem(item, LVNI_SELECTED))
        any = !CommandOfRow(*this, item).IsEmpty();
    pCmdUI->Enable(any);
}

// One line for each selected row that has a command, in row order.
void CPList::OnCopyCommand()
{
    CListCtrl& list = GetListCtrl();
    CString text;
    for (int item = list.GetNextItem(-1, LVNI_SELECTED); item != -1; item = list.GetNextItem(item, LVNI_SELECTED)) {
        CString command = CommandOfRow(*this, item);
        if (!command.IsEmpty())
            text += (text.IsEmpty() ? "" : "\n") + command;
    }
    if (text.IsEmpty() || !OpenClipboard())
        return;
    EmptyClipboard();
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(text.GetLength()) + 1)) {
        std::memcpy(GlobalLock(block), static_cast<LPCSTR>(text), static_cast<size_t>(text.GetLength()) + 1);
        GlobalUnlock(block);
        if (!SetClipboardData(CF_TEXT, block))
            GlobalFree(block);
    }
    CloseClipboard();
}
