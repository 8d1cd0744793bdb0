#pragma once

// The main window: a Qt main window with the menu, accelerators, icon and title of one resource,
// a client area (a view or a splitter with views), control bars at its edges, and the routing of
// commands to the active view, its document, the frame and the application.

#include "afx/afxres.h"
#include "afx/wnd/CWnd.h"
#include "afx/wnd/FrameStyles.h"

#include <memory>

class CControlBar;
class CDocument;
class CView;
class CCreateContext;
struct CRuntimeClass;
class QKeyEvent;

namespace afx::detail {
class FrameImpl;
}

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;

    static const RECT rectDefault;

    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle = WS_OVERLAPPEDWINDOW,
                const RECT& rect = rectDefault, CWnd* pParentWnd = nullptr, LPCTSTR lpszMenuName = nullptr,
                DWORD dwExStyle = 0, CCreateContext* pContext = nullptr);

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void PostNcDestroy() override;
    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
    CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);

    // Views and documents.
    CView* GetActiveView() const { return m_pViewActive; }
    void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    virtual CDocument* GetActiveDocument();
    // After creation: activates the first pane when no view is active, gives every view its
    // first update and shows the frame when bMakeVisible.
    void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
    void SetTitle(LPCTSTR lpszTitle) { m_strTitle = lpszTitle; }
    CString GetTitle() const { return m_strTitle; }
    virtual void ActivateFrame(int nCmdShow = -1);

    // Control bars.
    void EnableDocking(DWORD dwDockStyle);
    void DockControlBar(CControlBar* pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
    void FloatControlBar(CControlBar* pBar, POINT point, DWORD dwStyle = CBRS_ALIGN_TOP);
    CControlBar* GetControlBar(UINT nID) const;
    void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay);
    virtual void RecalcLayout(BOOL bNotify = TRUE);

    // The status bar's message area (pane 0): a prompt, or the idle text when nID is AFX_IDS_IDLEMESSAGE.
    void SetMessageText(LPCTSTR lpszText);
    void SetMessageText(UINT nID);
    virtual void GetMessageString(UINT nID, CString& rMessage) const;
    CWnd* GetMessageBar() const;

    // The update pass of every menu item, toolbar button and accelerator of the frame.
    void OnIdleUpdateCmdUI();
    // Whether the command is enabled now, as the update pass decides it (accelerators ask this).
    BOOL IsCommandEnabled(UINT nID);

    // The frame's accelerators for a key press: TRUE when the key is one of them (its command has
    // run if it is enabled; a disabled command's key does nothing).
    BOOL TranslateAccelerator(const QKeyEvent* event);

    // The keys of the frame's commands: the resource's table once LoadFrame has run. A program may
    // put a table of its own here (CreateAcceleratorTable), destroying the one it replaces; the
    // frame destroys the table it holds when it goes.
    HACCEL m_hAccelTable = nullptr;

    // Help.
    BOOL IsInHelpMode() const { return m_bHelpMode; }
    void ExitHelpMode();
    // The help context of what a click in help mode landed on, at ptScreen.
    DWORD HelpContextAt(QWidget* pWidget, POINT ptScreen);
    UINT m_nIDHelp = 0;

    // Standard handlers, which the frame's message map binds.
    int OnCreate(LPCREATESTRUCT lpcs);
    void OnDestroy();
    void OnClose();
    void OnSetFocus(CWnd* pOldWnd);
    // Runs the update pass over the popup's items before it opens: those of the menu bar, and
    // those of a popup tracked with the frame as its owner.
    void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
    BOOL OnBarCheck(UINT nID);
    void OnUpdateControlBarMenu(CCmdUI* pCmdUI);
    void OnUpdateKeyIndicator(CCmdUI* pCmdUI);
    void OnHelp();
    void OnHelpFinder();
    void OnContextHelp();
    LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

protected:
    QWidget* CreateWidget(const CREATESTRUCT& cs, QWidget* pParentWidget) override;
    void OnChildCreated(CWnd* pChild) override;
    void OnChildDestroyed(CWnd* pChild) override;
    virtual BOOL OnCreateHelper(LPCREATESTRUCT lpcs, CCreateContext* pContext);
    BOOL LoadAccelTable(UINT nIDResource);

    CString m_strTitle;
    UINT m_nIDResource = 0;
    CView* m_pViewActive = nullptr;
    BOOL m_bHelpMode = FALSE;
    DWORD m_dwDockStyle = 0;

private:
    std::unique_ptr<afx::detail::FrameImpl> m_impl;
    friend class afx::detail::FrameImpl;
};

// Private message: show a string-table prompt (wParam) in the message area.
inline constexpr UINT WM_SETMESSAGESTRING = 0x0362;
