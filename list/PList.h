#pragma once

#include "afx/Afx.h"

#include <memory>

class PlaceRows;
namespace machine::startup {
struct Entry;
}

// The record behind one row of the program list; the row carries its address as item data.
class ProgramEntry {
public:
    CString m_name;
    CString m_path;
};

class CPList : public CListView {
protected:
    CPList();
    DECLARE_DYNCREATE(CPList)

public:
    // Startup folder path ending in a backslash, MAX_PATH bytes; null until the window exists, and
    // the empty text when the Windows directory could not be had or would not fit.
    LPSTR m_startupDir = nullptr;
    CString m_category;

    void ShowCategory(LPCSTR category);
    void FreeEntries();
    BOOL AddEntry(int position, LPCSTR name, LPCSTR path);
    void FillFromRunKey();
    void FillFromStartupFolder();
    HRESULT CreateStartupShortcut(LPCSTR target, CString name);

    // The categories after the first three, every other place of the machine and "Disabled"
    // (PlaceList.cpp): FALSE where m_category names none of them.
    BOOL FillFromPlaceCategory();
    void AddToPlaceCategory();
    void RemoveFromPlaceCategory();
    // The startup set's entry behind a row, learnt when first asked for the first two categories;
    // null for a row that stands for none (the row of "Temp").
    const machine::startup::Entry* RowEntry(int row);
    // What the status bar says of the selected rows: whether and when each runs, and whether its
    // program is there (RowStatus.cpp); empty with nothing selected.
    CString SelectionStatus();

    ~CPList() override;
#ifdef _DEBUG
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;
#endif

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDraw(CDC* pDC) override;

public:
    // Edit > Undo is this view's only while there is a change to this machine to take back, so that
    // it stays a command nobody handles otherwise (PListUndo.cpp).
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

private:
    void SetSelectedEnabled(bool enabled);
    BOOL SelectionHas(bool enabled);
    void ShowAgain();
    void KeepSelectionStatus();

    std::unique_ptr<PlaceRows> m_rows;
    CString m_statusShown; // the status-bar text of the selection last shown

public:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnAdd();
    afx_msg void OnRemove();
    afx_msg void OnRclick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnGetdispinfo(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDisable();
    afx_msg void OnEnable();
    afx_msg void OnUpdateDisable(CCmdUI* pCmdUI);
    afx_msg void OnUpdateEnable(CCmdUI* pCmdUI);
    afx_msg void OnUndo();
    afx_msg void OnUpdateUndo(CCmdUI* pCmdUI);
    afx_msg void OnRefresh();
    afx_msg void OnCopyCommand();
    afx_msg void OnUpdateCopyCommand(CCmdUI* pCmdUI);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    DECLARE_MESSAGE_MAP()
};
