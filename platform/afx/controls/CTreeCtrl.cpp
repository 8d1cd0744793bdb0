#include "afx/controls/CTreeCtrl.h"

#include "afx/controls/TreeControl.h"

IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

namespace afx::detail {

QWidget* CreateTreeWidget(const CREATESTRUCT& cs, QWidget* pParentWidget)
{
    return new TreeControl(static_cast<DWORD>(cs.style), pParentWidget);
}

} // namespace afx::detail

using afx::detail::TreeControl;

CTreeCtrl::CTreeCtrl() = default;

CTreeCtrl::~CTreeCtrl() = default;

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("SysTreeView32", nullptr, dwStyle, rect, pParentWnd, nID);
}

QWidget* CTreeCtrl::CreateWidget(const CREATESTRUCT& cs, QWidget* pParentWidget)
{
    return afx::detail::CreateTreeWidget(cs, pParentWidget);
}

TreeControl* CTreeCtrl::control() const
{
    const CWnd* window = m_pViewWnd ? m_pViewWnd : this;
    auto* tree = dynamic_cast<TreeControl*>(window->GetWidget());
    if (tree)
        tree->syncStyle(window->GetStyle());
    return tree;
}

HTREEITEM CTreeCtrl::InsertItem(LPTVINSERTSTRUCT lpInsertStruct)
{
    TreeControl* tree = control();
    if (!tree || !lpInsertStruct)
        return nullptr;
    return tree->insert(*lpInsertStruct);
}

HTREEITEM CTreeCtrl::InsertItem(UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                                UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter)
{
    TVINSERTSTRUCT insert{};
    insert.hParent = hParent;
    insert.hInsertAfter = hInsertAfter;
    insert.item.mask = nMask;
    insert.item.pszText = const_cast<LPSTR>(lpszItem);
    insert.item.iImage = nImage;
    insert.item.iSelectedImage = nSelectedImage;
    insert.item.state = nState;
    insert.item.stateMask = nStateMask;
    insert.item.lParam = lParam;
    return InsertItem(&insert);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR lpszItem, HTREEITEM hParent, HTREEITEM hInsertAfter)
{
    return InsertItem(TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0, hParent, hInsertAfter);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent,
                                HTREEITEM hInsertAfter)
{
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, lpszItem, nImage, nSelectedImage, 0, 0, 0,
                      hParent, hInsertAfter);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM hItem)
{
    TreeControl* tree = control();
    return tree && tree->remove(hItem);
}

BOOL CTreeCtrl::DeleteAllItems()
{
    return DeleteItem(TVI_ROOT);
}

UINT CTreeCtrl::GetCount() const
{
    TreeControl* tree = control();
    return tree ? static_cast<UINT>(tree->count()) : 0;
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM hItem, UINT nCode) const
{
    TreeControl* tree = control();
    return tree ? tree->next(hItem, nCode) : nullptr;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const
{
    TVITEM tvi{};
    tvi.mask = TVIF_CHILDREN;
    tvi.hItem = hItem;
    return GetItem(&tvi) && tvi.cChildren != 0;
}

BOOL CTreeCtrl::Select(HTREEITEM hItem, UINT nCode)
{
    TreeControl* tree = control();
    return tree && tree->select(hItem, nCode);
}

BOOL CTreeCtrl::Expand(HTREEITEM hItem, UINT nCode)
{
    TreeControl* tree = control();
    return tree && tree->expand(hItem, nCode);
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM hItem)
{
    TreeControl* tree = control();
    QTreeWidgetItem* item = tree ? tree->itemOf(hItem) : nullptr;
    if (!item)
        return FALSE;
    tree->scrollToItem(item);
    return TRUE;
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const
{
    TreeControl* tree = control();
    QTreeWidgetItem* item = tree ? tree->itemOf(hItem) : nullptr;
    if (!item || !lpRect)
        return FALSE;
    const QRect r = tree->itemRect(item, bTextOnly != FALSE);
    if (r.isNull())
        return FALSE; // inside a collapsed item: not shown
    *lpRect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return TRUE;
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const
{
    TVHITTESTINFO info{};
    info.pt = pt;
    const HTREEITEM hItem = HitTest(&info);
    if (pFlags)
        *pFlags = info.flags;
    return hItem;
}

HTREEITEM CTreeCtrl::HitTest(TVHITTESTINFO* pHitTestInfo) const
{
    TreeControl* tree = control();
    if (!tree || !pHitTestInfo)
        return nullptr;
    pHitTestInfo->hItem = TreeControl::handleOf(tree->hitTest(QPoint(pHitTestInfo->pt.x, pHitTestInfo->pt.y),
                                                              pHitTestInfo->flags));
    return pHitTestInfo->hItem;
}

BOOL CTreeCtrl::GetItem(TVITEM* pItem) const
{
    TreeControl* tree = control();
    return tree && pItem && tree->getItem(*pItem);
}

BOOL CTreeCtrl::SetItem(TVITEM* pItem)
{
    TreeControl* tree = control();
    return tree && pItem && tree->setItem(*pItem);
}

CString CTreeCtrl::GetItemText(HTREEITEM hItem) const
{
    TreeControl* tree = control();
    return tree ? tree->text(tree->itemOf(hItem)) : CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCTSTR lpszItem)
{
    TVITEM tvi{};
    tvi.mask = TVIF_TEXT;
    tvi.hItem = hItem;
    tvi.pszText = const_cast<LPSTR>(lpszItem);
    return SetItem(&tvi);
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const
{
    TVITEM tvi{};
    tvi.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tvi.hItem = hItem;
    if (!GetItem(&tvi))
        return FALSE;
    nImage = tvi.iImage;
    nSelectedImage = tvi.iSelectedImage;
    return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage)
{
    TVITEM tvi{};
    tvi.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tvi.hItem = hItem;
    tvi.iImage = nImage;
    tvi.iSelectedImage = nSelectedImage;
    return SetItem(&tvi);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const
{
    TVITEM tvi{};
    tvi.mask = TVIF_PARAM;
    tvi.hItem = hItem;
    return GetItem(&tvi) ? static_cast<DWORD_PTR>(tvi.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData)
{
    TVITEM tvi{};
    tvi.mask = TVIF_PARAM;
    tvi.hItem = hItem;
    tvi.lParam = static_cast<LPARAM>(dwData);
    return SetItem(&tvi);
}

UINT CTreeCtrl::GetItemState(HTREEITEM hItem, UINT nStateMask) const
{
    TVITEM tvi{};
    tvi.mask = TVIF_STATE;
    tvi.hItem = hItem;
    tvi.stateMask = nStateMask;
    return GetItem(&tvi) ? tvi.state : 0;
}

UINT CTreeCtrl::GetIndent() const
{
    TreeControl* tree = control();
    return tree ? static_cast<UINT>(tree->indentation()) : 0;
}

void CTreeCtrl::SetIndent(UINT nIndent)
{
    if (TreeControl* tree = control())
        tree->setIndentation(static_cast<int>(nIndent));
}
