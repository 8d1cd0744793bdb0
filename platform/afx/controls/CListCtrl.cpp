#include "afx/controls/CListCtrl.h"

#include "afx/controls/ListControl.h"

#include <QHeaderView>

#include <algorithm>
#include <cstring>

IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

namespace afx::detail {

QWidget* CreateListWidget(const CREATESTRUCT& cs, QWidget* pParentWidget)
{
    return new ListControl(static_cast<DWORD>(cs.style), pParentWidget);
}

} // namespace afx::detail

using afx::detail::ListControl;

CListCtrl::CListCtrl() = default;

CListCtrl::~CListCtrl() = default;

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("SysListView32", nullptr, dwStyle, rect, pParentWnd, nID);
}

QWidget* CListCtrl::CreateWidget(const CREATESTRUCT& cs, QWidget* pParentWidget)
{
    return afx::detail::CreateListWidget(cs, pParentWidget);
}

ListControl* CListCtrl::control() const
{
    const CWnd* window = m_pViewWnd ? m_pViewWnd : this;
    auto* list = dynamic_cast<ListControl*>(window->GetWidget());
    if (list)
        list->syncStyle(window->GetStyle());
    return list;
}

int CListCtrl::InsertColumn(int nCol, const LVCOLUMN* pColumn)
{
    ListControl* list = control();
    if (!list || !pColumn || nCol < 0)
        return -1;
    return list->insertColumn(nCol, *pColumn);
}

int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem)
{
    LVCOLUMN column{};
    column.mask = LVCF_TEXT | LVCF_FMT;
    column.pszText = const_cast<LPSTR>(lpszColumnHeading);
    column.fmt = nFormat;
    if (nWidth != -1) {
        column.mask |= LVCF_WIDTH;
        column.cx = nWidth;
    }
    if (nSubItem != -1) {
        column.mask |= LVCF_SUBITEM;
        column.iSubItem = nSubItem;
    }
    return InsertColumn(nCol, &column);
}

BOOL CListCtrl::DeleteColumn(int nCol)
{
    ListControl* list = control();
    return list && list->items().deleteColumn(nCol);
}

int CListCtrl::GetColumnWidth(int nCol) const
{
    ListControl* list = control();
    if (!list || nCol < 0 || nCol >= list->items().columnCountValue())
        return 0;
    return list->header()->sectionSize(nCol);
}

BOOL CListCtrl::SetColumnWidth(int nCol, int cx)
{
    ListControl* list = control();
    if (!list || nCol < 0 || nCol >= list->items().columnCountValue())
        return FALSE;
    list->header()->resizeSection(nCol, std::max(cx, 0));
    return TRUE;
}

int CListCtrl::InsertItem(const LVITEM* pItem)
{
    ListControl* list = control();
    if (!list || !pItem || pItem->iItem < 0 || pItem->iSubItem != 0)
        return -1;
    const bool hasText = (pItem->mask & LVIF_TEXT) != 0;
    const bool callback = hasText && pItem->pszText == LPSTR_TEXTCALLBACK;
    const char* text = hasText && !callback ? pItem->pszText : nullptr;
    const int image = (pItem->mask & LVIF_IMAGE) ? pItem->iImage : 0;
    const LPARAM lParam = (pItem->mask & LVIF_PARAM) ? pItem->lParam : 0;
    const int row = list->items().insertRow(pItem->iItem, callback, text, image, lParam);
    if (row >= 0 && (pItem->mask & LVIF_STATE))
        list->setItemState(row, pItem->state, pItem->stateMask);
    return row;
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem)
{
    return InsertItem(LVIF_TEXT, nItem, lpszItem, 0, 0, 0, 0);
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem, int nImage)
{
    return InsertItem(LVIF_TEXT | LVIF_IMAGE, nItem, lpszItem, 0, 0, nImage, 0);
}

int CListCtrl::InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, UINT nState, UINT nStateMask, int nImage,
                          LPARAM lParam)
{
    LVITEM item{};
    item.mask = nMask;
    item.iItem = nItem;
    item.pszText = const_cast<LPSTR>(lpszItem);
    item.state = nState;
    item.stateMask = nStateMask;
    item.iImage = nImage;
    item.lParam = lParam;
    return InsertItem(&item);
}

BOOL CListCtrl::DeleteItem(int nItem)
{
    ListControl* list = control();
    return list && list->items().deleteRow(nItem);
}

BOOL CListCtrl::DeleteAllItems()
{
    ListControl* list = control();
    if (!list)
        return FALSE;
    list->items().clear();
    return TRUE;
}

int CListCtrl::GetItemCount() const
{
    ListControl* list = control();
    return list ? list->items().rowCountValue() : 0;
}

BOOL CListCtrl::GetItem(LVITEM* pItem) const
{
    ListControl* list = control();
    if (!list || !pItem || !list->items().isRow(pItem->iItem))
        return FALSE;
    const int row = pItem->iItem;
    if (pItem->mask & LVIF_PARAM)
        pItem->lParam = list->items().param(row);
    if (pItem->mask & LVIF_IMAGE)
        pItem->iImage = list->items().image(row);
    if (pItem->mask & LVIF_STATE)
        pItem->state = list->itemState(row, pItem->stateMask);
    if ((pItem->mask & LVIF_TEXT) && pItem->pszText && pItem->cchTextMax > 0) {
        if (list->items().isCallback(row, pItem->iSubItem)) {
            pItem->pszText = LPSTR_TEXTCALLBACK;
        } else {
            const CString text = list->items().text(row, pItem->iSubItem);
            const int n = std::min(text.GetLength(), pItem->cchTextMax - 1);
            std::memcpy(pItem->pszText, static_cast<LPCTSTR>(text), static_cast<std::size_t>(n));
            pItem->pszText[n] = '\0';
        }
    }
    return TRUE;
}

BOOL CListCtrl::SetItem(const LVITEM* pItem)
{
    ListControl* list = control();
    if (!list || !pItem || !list->items().isRow(pItem->iItem))
        return FALSE;
    const int row = pItem->iItem;
    if ((pItem->mask & LVIF_TEXT) && pItem->pszText)
        list->items().setText(row, pItem->iSubItem, pItem->pszText);
    if (pItem->iSubItem == 0) {
        if (pItem->mask & LVIF_PARAM)
            list->items().setParam(row, pItem->lParam);
        if (pItem->mask & LVIF_IMAGE)
            list->items().setImage(row, pItem->iImage);
        if (pItem->mask & LVIF_STATE)
            list->setItemState(row, pItem->state, pItem->stateMask);
    }
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    ListControl* list = control();
    if (!list || !list->items().isRow(nItem))
        return 0;
    return static_cast<DWORD_PTR>(list->items().param(nItem));
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData)
{
    ListControl* list = control();
    if (!list || !list->items().isRow(nItem))
        return FALSE;
    list->items().setParam(nItem, static_cast<LPARAM>(dwData));
    return TRUE;
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    ListControl* list = control();
    if (!list || !list->items().isRow(nItem) || nSubItem < 0)
        return {};
    return list->items().text(nItem, nSubItem);
}

int CListCtrl::GetItemText(int nItem, int nSubItem, LPTSTR lpszText, int nLen) const
{
    if (!lpszText || nLen <= 0)
        return 0;
    ListControl* list = control();
    CString text;
    if (list && list->items().isRow(nItem) && nSubItem >= 0) {
        text = list->items().isCallback(nItem, nSubItem)
                   ? list->requestText(nItem, nSubItem, list->items().param(nItem), nLen)
                   : list->items().text(nItem, nSubItem);
    }
    const int n = std::min(text.GetLength(), nLen - 1);
    std::memcpy(lpszText, static_cast<LPCTSTR>(text), static_cast<std::size_t>(n));
    lpszText[n] = '\0';
    return n;
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText)
{
    ListControl* list = control();
    if (!list || !list->items().isRow(nItem) || nSubItem < 0 || !lpszText)
        return FALSE;
    list->items().setText(nItem, nSubItem, lpszText);
    return TRUE;
}

UINT CListCtrl::GetItemState(int nItem, UINT nMask) const
{
    ListControl* list = control();
    if (!list || !list->items().isRow(nItem))
        return 0;
    return list->itemState(nItem, nMask);
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    ListControl* list = control();
    return list && list->setItemState(nItem, nState, nMask);
}

UINT CListCtrl::GetSelectedCount() const
{
    ListControl* list = control();
    return list ? static_cast<UINT>(list->selectedCount()) : 0;
}

int CListCtrl::GetNextItem(int nItem, int nFlags) const
{
    ListControl* list = control();
    return list ? list->nextItem(nItem, static_cast<UINT>(nFlags)) : -1;
}

BOOL CListCtrl::EnsureVisible(int nItem, BOOL /*bPartialOK*/)
{
    ListControl* list = control();
    if (!list || !list->items().isRow(nItem))
        return FALSE;
    list->scrollTo(list->items().index(nItem, 0));
    return TRUE;
}

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const
{
    ListControl* list = control();
    if (!list || !lpRect || !list->items().isRow(nItem) || nCode > LVIR_SELECTBOUNDS)
        return FALSE;
    const QRect r = list->itemRect(nItem, static_cast<int>(nCode));
    *lpRect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return TRUE;
}

int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const
{
    LVHITTESTINFO info{};
    info.pt = pt;
    const int row = HitTest(&info);
    if (pFlags)
        *pFlags = info.flags;
    return row;
}

int CListCtrl::HitTest(LVHITTESTINFO* pHitTestInfo) const
{
    ListControl* list = control();
    if (!list || !pHitTestInfo)
        return -1;
    pHitTestInfo->iItem = list->hitTest(QPoint(pHitTestInfo->pt.x, pHitTestInfo->pt.y), pHitTestInfo->flags,
                                        pHitTestInfo->iSubItem);
    return pHitTestInfo->iItem;
}

// A position is the row's index plus one, so that row 0 is not null.
POSITION CListCtrl::GetFirstSelectedItemPosition() const
{
    const int row = GetNextItem(-1, LVNI_SELECTED);
    return row < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<std::uintptr_t>(row) + 1);
}

int CListCtrl::GetNextSelectedItem(POSITION& pos) const
{
    if (!pos)
        return -1;
    const int row = static_cast<int>(reinterpret_cast<std::uintptr_t>(pos) - 1);
    const int next = GetNextItem(row, LVNI_SELECTED);
    pos = next < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<std::uintptr_t>(next) + 1);
    return row;
}
