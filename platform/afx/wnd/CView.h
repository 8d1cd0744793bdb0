#pragma once

// A window that shows a document. It joins the document of its creation context in OnCreate,
// routes commands to itself and then to its document, and is refreshed through OnUpdate.

#include "afx/afxres.h"
#include "afx/cmd/CCmdUI.h"
#include "afx/wnd/CWnd.h"

class CDC;
class CDocument;
class CSplitterWnd;

// Private message: the first update of a view after its frame is built or a document is opened.
inline constexpr UINT WM_INITIALUPDATE = 0x0364;

inline constexpr DWORD AFX_WS_DEFAULT_VIEW = WS_CHILD | WS_VISIBLE | WS_BORDER;

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PostNcDestroy() override;

    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
    virtual void OnDraw(CDC* pDC) = 0;
    virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);
    virtual void OnActivateFrame(UINT nState, CFrameWnd* pFrameWnd);

    CSplitterWnd* GetParentSplitter(BOOL bAnyState = FALSE) const;

    int OnCreate(LPCREATESTRUCT lpcs);
    void OnDestroy();
    void OnPaint();
    void OnSetFocus(CWnd* pOldWnd);
    BOOL OnNextPaneCmd(UINT nID);
    void OnUpdateNextPaneMenu(CCmdUI* pCmdUI);
    LRESULT OnInitialUpdateMsg(WPARAM, LPARAM);

    DECLARE_MESSAGE_MAP()

protected:
    CView() = default;

    CDocument* m_pDocument = nullptr;
    friend class CDocument;
};
