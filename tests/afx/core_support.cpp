#include "core_support.h"

#include "sample/resource.h"
#include "win/FileApi.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

namespace coretest {

std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

std::vector<UpdateCall>& Updates()
{
    static std::vector<UpdateCall> updates;
    return updates;
}

std::vector<ContextMenuCall>& ContextMenus()
{
    static std::vector<ContextMenuCall> calls;
    return calls;
}

std::filesystem::path Root()
{
    // The machine is made on first use; make sure it exists before a test writes into it.
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    return std::filesystem::path(qgetenv("PELLOMARCH_ROOT").toStdString());
}

QAction* menuAction(CFrameWnd* frame, UINT id)
{
    auto* window = qobject_cast<QMainWindow*>(frame->GetWidget());
    for (QAction* top : window->menuBar()->actions()) {
        if (!top->menu())
            continue;
        for (QAction* a : top->menu()->actions()) {
            if (a->data().toUInt() == id)
                return a;
        }
    }
    return nullptr;
}

QAction* toolAction(CFrameWnd* frame, UINT id)
{
    for (QToolBar* bar : frame->GetWidget()->findChildren<QToolBar*>()) {
        for (QAction* a : bar->actions()) {
            if (a->data().toUInt() == id)
                return a;
        }
    }
    return nullptr;
}

QMenu* menuOf(CFrameWnd* frame, const char* title)
{
    auto* window = qobject_cast<QMainWindow*>(frame->GetWidget());
    for (QAction* top : window->menuBar()->actions())
        if (top->menu() && top->text().remove('&') == title)
            return top->menu();
    return nullptr;
}

void clickThroughWindow(QWidget* w, QPoint at)
{
    QWidget* top = w->window();
    const QPoint local = at.isNull() ? w->rect().center() : at;
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, local));
}

void clickThroughWindow(QWidget* w)
{
    clickThroughWindow(w, QPoint());
}

IMPLEMENT_DYNCREATE(TestDoc, CDocument)

BEGIN_MESSAGE_MAP(TestDoc, CDocument)
    ON_COMMAND(ID_BOTH, OnBoth)
    ON_COMMAND(ID_DOC, OnDoc)
    ON_UPDATE_COMMAND_UI(ID_PASSED, OnUpdatePassed)
END_MESSAGE_MAP()

void TestDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.Write("PELLO", 5);
        ar << CString(m_payload) << DWORD{0x01020304};
    } else {
        char magic[5] = {};
        ar.Read(magic, 5);
        CString s;
        DWORD d = 0;
        ar >> s >> d;
        m_loaded = std::string(magic, 5) + "|" + s.str() + "|" + std::to_string(d);
    }
}

IMPLEMENT_DYNCREATE(TestView, CView)

BEGIN_MESSAGE_MAP(TestView, CView)
    ON_COMMAND(ID_BOTH, OnBoth)
    ON_COMMAND(ID_OFF, OnOff)
    ON_UPDATE_COMMAND_UI(ID_OFF, OnUpdateOff)
    ON_UPDATE_COMMAND_UI(ID_PASSED, OnUpdatePassed)
    ON_COMMAND(ID_SAMPLE_ADD, OnAdd)
    ON_UPDATE_COMMAND_UI(ID_SAMPLE_ADD, OnUpdateAdd)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_ROW, OnUpdateRow)
    ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

void TestView::OnUpdateAdd(CCmdUI* pCmdUI)
{
    if (!s_addText.empty())
        pCmdUI->SetText(s_addText.c_str());
    pCmdUI->Enable();
}

void TestView::OnUpdateRow(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(s_rowEnabled);
    if (!s_rowText.empty())
        pCmdUI->SetText(s_rowText.c_str());
}

void TestView::OnContextMenu(CWnd* pWnd, CPoint point)
{
    ContextMenus().push_back({this, pWnd, point});
}

void TestView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    Updates().push_back({this, pSender, lHint, pHint});
}

QWidget* TestView::CreateWidget(const CREATESTRUCT&, QWidget* pParentWidget)
{
    return new QLineEdit(QStringLiteral("abc"), pParentWidget);
}

IMPLEMENT_DYNCREATE(TestFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(TestFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_COMMAND(ID_BOTH, OnBoth)
    ON_COMMAND(ID_DOC, OnBoth)
    ON_COMMAND(ID_FRAME, OnBoth)
    ON_COMMAND_RANGE(ID_MACHINE_FIRST, ID_MACHINE_LAST, OnMachine)
    ON_UPDATE_COMMAND_UI_RANGE(ID_MACHINE_FIRST, ID_MACHINE_LAST, OnUpdateMachine)
    ON_COMMAND(ID_EDIT_UNDO, OnUndo)
    ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, OnUpdateUndo)
    ON_COMMAND(ID_HELP, CFrameWnd::OnHelp)
    ON_COMMAND(ID_HELP_FINDER, CFrameWnd::OnHelpFinder)
    ON_COMMAND(ID_CONTEXT_HELP, CFrameWnd::OnContextHelp)
END_MESSAGE_MAP()

BOOL TestFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    return m_wndSplitter.CreateStatic(this, 1, 2)
        && m_wndSplitter.CreateView(0, 1, RUNTIME_CLASS(TestView), CSize(0, 0), pContext)
        && m_wndSplitter.CreateView(0, 0, RUNTIME_CLASS(TestView), CSize(120, 0), pContext);
}

BOOL TestFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    if (s_plainTitle)
        cs.style &= ~static_cast<LONG>(FWS_ADDTOTITLE);
    return TRUE;
}

int TestFrame::OnCreate(LPCREATESTRUCT lpcs)
{
    static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    if (CFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    if (!m_wndToolBar.Create(this) || !m_wndToolBar.LoadToolBar(IDR_MAINFRAME))
        return -1;
    if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(indicators, 4))
        return -1;
    m_wndToolBar.SetBarStyle(m_wndToolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
    m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_wndToolBar);
    return 0;
}

void TestFrame::GetMessageString(UINT nID, CString& rMessage) const
{
    const size_t index = nID - ID_MACHINE_FIRST;
    if (nID >= ID_MACHINE_FIRST && nID <= ID_MACHINE_LAST && index < m_machines.size())
        rMessage = CString("Show the startup programs of " + m_machines[index]);
    else
        CFrameWnd::GetMessageString(nID, rMessage);
}

void TestFrame::OnMachine(UINT nID)
{
    Log().push_back("machine " + std::to_string(nID - ID_MACHINE_FIRST));
    m_shownMachine = nID;
}

void TestFrame::OnUpdateMachine(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(pCmdUI->m_nID == m_shownMachine ? 1 : 0);
}

void TestFrame::OnUpdateUndo(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!m_undoText.empty());
    pCmdUI->SetText(m_undoText.empty() ? "&Undo\tCtrl+Z" : m_undoText.c_str());
}

BEGIN_MESSAGE_MAP(TestApp, CWinApp)
    ON_COMMAND_RANGE(ID_BOTH, ID_APP, OnAny)
    ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
    ON_COMMAND(ID_FILE_PRINT_SETUP, CWinApp::OnFilePrintSetup)
END_MESSAGE_MAP()

TestApp::TestApp() = default;

Started::Started(const char* profile)
{
    if (profile)
        app.m_pszProfileName = profile;
    Log().clear();
    Updates().clear();
    ContextMenus().clear();
    TestView::s_addText.clear();
    TestView::s_rowEnabled = false;
    TestView::s_rowText.clear();
    app.AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(TestDoc), RUNTIME_CLASS(TestFrame),
                                              RUNTIME_CLASS(TestView)));
    app.OnFileNew();
    frame = static_cast<TestFrame*>(app.m_pMainWnd);
    doc = frame ? static_cast<TestDoc*>(frame->GetActiveDocument()) : nullptr;
}

Started::~Started()
{
    app.ShutDown();
    // The main window's end posts the loop's quit; delivered here, with no loop running, it
    // cannot end a later test's modal box.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

CView* Started::pane(int col) const
{
    return static_cast<CView*>(frame->m_wndSplitter.GetPane(0, col));
}

} // namespace coretest
