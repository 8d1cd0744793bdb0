#pragma once

#include "afx/Afx.h"

// The main window: toolbar, status bar and a static splitter with the category tree on the left
// and the program list on the right. Commands that the active view does not take are offered to
// the other view, so the list's commands work while the tree is active.
class CMainFrame : public CFrameWnd {
protected:
    CMainFrame();
    DECLARE_DYNCREATE(CMainFrame)

public:
    ~CMainFrame() override;
#ifdef _DEBUG
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;
#endif
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // The resource's menu and keys, then the menus the program adds while it runs: the list's
    // commands beyond Add and Remove, and the Machine menu.
    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;

    // The Machine menu (MainFrmMachine.cpp), after View: the machine shown is checked there and
    // named in the caption.
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    void GetMessageString(UINT nID, CString& rMessage) const override;

protected:
    DECLARE_MESSAGE_MAP()
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;

    CSplitterWnd m_wndSplitter;
    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnMachine(UINT nID);
    afx_msg void OnUpdateMachine(CCmdUI* pCmdUI);
    afx_msg void OnMachineOpen();
    afx_msg void OnMachineShowChosen();

private:
    void AddMachineMenu();
};
