#pragma once

// A static splitter: a grid of panes, each a view whose identifier is AFX_IDW_PANE_FIRST +
// 16 * row + column, with draggable bars between them. Columns start at the widths given to
// CreateView; the last column (and row) takes the rest, and only it grows with the window.

#include "afx/afxres.h"
#include "afx/wnd/CWnd.h"

#include <memory>

class CCreateContext;
class CView;
struct CRuntimeClass;

namespace afx::detail {
class SplitterImpl;
}

class CSplitterWnd : public CWnd {
    DECLARE_DYNAMIC(CSplitterWnd)
public:
    CSplitterWnd();
    ~CSplitterWnd() override;

    BOOL CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle = WS_CHILD | WS_VISIBLE,
                      UINT nID = AFX_IDW_PANE_FIRST);
    virtual BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext);

    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    CWnd* GetPane(int row, int col) const;
    int IdFromRowCol(int row, int col) const { return AFX_IDW_PANE_FIRST + row * 16 + col; }
    BOOL IsChildPane(CWnd* pWnd, int* pRow, int* pCol) const;
    // The pane of the active view, or null when the active view is not one of ours.
    CWnd* GetActivePane(int* pRow = nullptr, int* pCol = nullptr) const;
    void SetActivePane(int row, int col, CWnd* pWnd = nullptr);
    virtual BOOL CanActivateNext(BOOL bPrev = FALSE);
    virtual void ActivateNext(BOOL bPrev = FALSE);

    void SetColumnInfo(int col, int cxIdeal, int cxMin);
    void GetColumnInfo(int col, int& cxCur, int& cxMin) const;
    void SetRowInfo(int row, int cyIdeal, int cyMin);
    void RecalcLayout();

protected:
    QWidget* CreateWidget(const CREATESTRUCT& cs, QWidget* pParentWidget) override;
    void OnChildCreated(CWnd* pChild) override;
    void OnChildDestroyed(CWnd* pChild) override;
    QWidget* GetChildParentWidget() const override;

private:
    int m_nRows = 0;
    int m_nCols = 0;
    std::unique_ptr<afx::detail::SplitterImpl> m_impl;
};
