// A small program on the class library: a document, a frame with toolbar, status bar and a
// two-pane splitter whose views draw what they know, a menu of machines made while it runs and a
// context menu in each pane. Run in a real window to look at it.

#include "afx/Afx.h"
#include "resource.h"

#include <vector>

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

    // From the keyboard the point is (-1, -1): the menu then opens at the pane's corner.
    afx_msg void OnContextMenu(CWnd*, CPoint point)
    {
        if (point == CPoint(-1, -1)) {
            CRect pane;
            GetWindowRect(&pane);
            point = CPoint(pane.left + 8, pane.top + 8);
        }
        CMenu menu;
        if (menu.LoadMenu(IDR_CONTEXT))
            menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, AfxGetMainWnd());
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CSampleView, CView)
BEGIN_MESSAGE_MAP(CSampleView, CView)
    ON_COMMAND(ID_SAMPLE_ADD, OnAdd)
    ON_WM_CONTEXTMENU()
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

    // The caption names the machine, not the document.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override
    {
        if (!CFrameWnd::PreCreateWindow(cs))
            return FALSE;
        cs.style &= ~static_cast<LONG>(FWS_ADDTOTITLE);
        return TRUE;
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
        AddMachineMenu();
        return 0;
    }

    // The machines, in a menu after View; the one shown is checked and names the caption.
    std::vector<CString> m_machines{"Games Bottle", "~/.wine", "Office"};
    UINT m_shown = ID_MACHINE_FIRST;

    void AddMachineMenu()
    {
        CMenu machines;
        machines.CreatePopupMenu();
        for (UINT i = 0; i < m_machines.size(); ++i)
            machines.AppendMenu(MF_STRING, ID_MACHINE_FIRST + i, m_machines[i]);
        machines.AppendMenu(MF_SEPARATOR);
        machines.AppendMenu(MF_STRING, ID_MACHINE_OPEN, "Open Machine &Folder...");
        GetMenu()->InsertMenu(3, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(machines.Detach()), "&Machine");
        DrawMenuBar();
        ShowMachine(ID_MACHINE_FIRST);
    }

    void ShowMachine(UINT nID)
    {
        m_shown = nID;
        SetTitle("Sample - " + m_machines[nID - ID_MACHINE_FIRST]);
        OnUpdateFrameTitle(FALSE);
    }

    void GetMessageString(UINT nID, CString& rMessage) const override
    {
        if (nID >= ID_MACHINE_FIRST && nID - ID_MACHINE_FIRST < m_machines.size())
            rMessage = "Show the startup programs of " + m_machines[nID - ID_MACHINE_FIRST];
        else
            CFrameWnd::GetMessageString(nID, rMessage);
    }

    afx_msg void OnMachine(UINT nID) { ShowMachine(nID); }
    afx_msg void OnUpdateMachine(CCmdUI* pCmdUI) { pCmdUI->SetCheck(pCmdUI->m_nID == m_shown ? 1 : 0); }
    afx_msg void OnOpenMachine()
    {
        CFolderPickerDialog picker;
        picker.m_ofn.lpstrTitle = "Open Machine Folder";
        if (picker.DoModal() != IDOK)
            return;
        m_machines.push_back(picker.GetFolderPath());
        const UINT nID = ID_MACHINE_FIRST + static_cast<UINT>(m_machines.size()) - 1;
        GetMenu()->GetSubMenu(3)->InsertMenu(static_cast<UINT>(m_machines.size()) - 1, MF_BYPOSITION, nID,
                                             m_machines.back());
        ShowMachine(nID);
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CSampleFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CSampleFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_COMMAND_RANGE(ID_MACHINE_FIRST, ID_MACHINE_LAST, OnMachine)
    ON_UPDATE_COMMAND_UI_RANGE(ID_MACHINE_FIRST, ID_MACHINE_LAST, OnUpdateMachine)
    ON_COMMAND(ID_MACHINE_OPEN, OnOpenMachine)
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
