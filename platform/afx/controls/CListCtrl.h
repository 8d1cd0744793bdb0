#pragma once

// The list-view control. In report view (LVS_REPORT) it shows rows under column headings; a cell
// whose text is LPSTR_TEXTCALLBACK is asked of the owner (LVN_GETDISPINFO) each time it is needed,
// so the control itself keeps no such text.

#include "afx/CString.h"
#include "afx/object/Position.h"
#include "afx/wnd/CWnd.h"
#include "win/CommCtrl.h"

namespace afx::detail {
class ListControl;
}

class CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)
public:
    CListCtrl();
    ~CListCtrl() override;

    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    // Columns. nWidth -1 and nSubItem -1 mean "not given".
    int InsertColumn(int nCol, const LVCOLUMN* pColumn);
    int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                     int nSubItem = -1);
    BOOL DeleteColumn(int nCol);
    int GetColumnWidth(int nCol) const;
    BOOL SetColumnWidth(int nCol, int cx);

    // Rows. InsertItem appends when the position is at or past the end; it returns the new row's
    // index, or -1 when the row is refused.
    int InsertItem(const LVITEM* pItem);
    int InsertItem(int nItem, LPCTSTR lpszItem);
    int InsertItem(int nItem, LPCTSTR lpszItem, int nImage);
    int InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, UINT nState, UINT nStateMask, int nImage,
                   LPARAM lParam);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    int GetItemCount() const;

    BOOL GetItem(LVITEM* pItem) const;
    BOOL SetItem(const LVITEM* pItem);
    DWORD_PTR GetItemData(int nItem) const;
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    // Callback cells are read through the display request, as when they are drawn.
    CString GetItemText(int nItem, int nSubItem) const;
    int GetItemText(int nItem, int nSubItem, LPTSTR lpszText, int nLen) const;
    BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);

    // Selection and focus (LVIS_SELECTED, LVIS_FOCUSED); nItem -1 in SetItemState means every row.
    UINT GetItemState(int nItem, UINT nMask) const;
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    UINT GetSelectedCount() const;
    // The next row after nItem (-1: the first row) that has the LVNI_ flags, in index order; -1 when none.
    int GetNextItem(int nItem, int nFlags) const;
    BOOL EnsureVisible(int nItem, BOOL bPartialOK);
    // nCode is one of LVIR_BOUNDS, LVIR_ICON, LVIR_LABEL, LVIR_SELECTBOUNDS; client coordinates.
    BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const;
    // The row at a point of the client area, or -1; pFlags gets the LVHT_ flags.
    int HitTest(CPoint pt, UINT* pFlags = nullptr) const;
    int HitTest(LVHITTESTINFO* pHitTestInfo) const;
    // The selected rows in index order: null when none is selected; GetNextSelectedItem returns a
    // row and moves pos on (null after the last).
    POSITION GetFirstSelectedItemPosition() const;
    int GetNextSelectedItem(POSITION& pos) const;

protected:
    QWidget* CreateWidget(const CREATESTRUCT& cs, QWidget* pParentWidget) override;

private:
    friend class CListView;
    afx::detail::ListControl* control() const;

    // Set when this object is the face of a list view's window rather than a window of its own.
    CWnd* m_pViewWnd = nullptr;
};

namespace afx::detail {
// The widget of a list control window; also what CListView makes for itself.
QWidget* CreateListWidget(const CREATESTRUCT& cs, QWidget* pParentWidget);
}
