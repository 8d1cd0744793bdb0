// A small program on the class library: a document, a frame with toolbar, status bar and a
// two-pane splitter whose views draw what they know. Run in a real window to look at it.

#include "afx/Afx.h"
#include "resource.h"

class CSampleDoc : public CDocument {
    DECLARE_DYNCREATE(CSampleDoc)
public:
    CString m_last = "nothing yet";
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << m_last;
        else
            ar >> m_last;
    }
};
IMPLEMENT_DYNCREATE(CSampleDoc, CDocument)

class CSampleView : public CView {
    DECLARE_DYNCREATE(CSampleView)
public:
    void OnDraw(CDC* pDC) override
    {
        const bool left = GetDlgCtrlID() == AFX_IDW_PANE_FIRST;
        auto* doc = static_cast<CSampleDoc*>(GetDocument());
        pDC->TextOut(8, 8, left ? CString("Registry") : CString("Program Name        Path"));
        pDC->TextOut(8, 28, left ? CString("Startup") : "Last command: " + doc->m_last);
        if (left)
            pDC->TextOut(8, 48, CString("Temp"));
        CFrameWnd* frame = GetParentFrame();
        pDC->TextOut(8, 80, frame && frame->GetActiveView() == this ? CString("(active pane)") : CString());
    }
    void OnUpdate(CView*, LPARAM, CObject*) override { Invalidate(); }
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override
    {
        CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
        Invalidate();
    }

    afx_msg void OnAdd()
    {
        auto* doc = static_cast<CSampleDoc*>(GetDocument());
        doc->m_last.Format("Add from pane %d", GetDlgCtrlID() - AFX_IDW_PANE_FIRST);
        doc->UpdateAllViews(nullptr);
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CSampleView, CView)
BEGIN_MESSAGE_MAP(CSampleView, CView)
    ON_COMMAND(ID_SAMPLE_ADD, OnAdd)
END_MESSAGE_MAP()

class CSampleFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CSampleFrame)
public:
    CSplitterWnd m_wndSplitter;
    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;

    BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) override
    {
        return m_wndSplitter.CreateStatic(this, 1, 2)
            && m_wndSplitter.CreateView(0, 1, RUNTIME_CLASS(CSampleView), CSize(0, 0), pContext)
            && m_wndSplitter.CreateView(0, 0, RUNTIME_CLASS(CSampleView), CSize(192, 0), pContext);
    }

    afx_msg int OnCreate(LPCREATESTRUCT lpcs)
    {
        static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
        if (CFrameWnd::OnCreate(lpcs) == -1)
            return -1;
        if (!m_wndToolBar.Create(this) || !m_wndToolBar.LoadToolBar(IDR_MAINFRAME)) {
            TRACE("Failed to create toolbar\n");
            return -1;
        }
        if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(indicators, 4)) {
            TRACE("Failed to create status bar\n");
            return -1;
        }
        m_wndToolBar.SetBarStyle(m_wndToolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
        m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
        EnableDocking(CBRS_ALIGN_ANY);
        DockControlBar(&m_wndToolBar);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CSampleFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CSampleFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_COMMAND(ID_HELP_FINDER, CFrameWnd::OnHelpFinder)
    ON_COMMAND(ID_HELP, CFrameWnd::OnHelp)
    ON_COMMAND(ID_CONTEXT_HELP, CFrameWnd::OnContextHelp)
    ON_COMMAND(ID_DEFAULT_HELP, CFrameWnd::OnHelpFinder)
END_MESSAGE_MAP()

class CSampleApp : public CWinApp {
public:
    BOOL InitInstance() override
    {
        LoadStdProfileSettings(4);
        AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CSampleDoc), RUNTIME_CLASS(CSampleFrame),
                                              RUNTIME_CLASS(CSampleView)));
        CCommandLineInfo cmdInfo;
        ParseCommandLine(cmdInfo);
        return ProcessShellCommand(cmdInfo);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSampleApp, CWinApp)
    ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
END_MESSAGE_MAP()

CSampleApp theApp;
