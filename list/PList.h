#pragma once

#include "afx/Afx.h"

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
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnAdd();
    afx_msg void OnRemove();
    afx_msg void OnRclick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnGetdispinfo(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()
};
