#include "core_support.h"

#include "sample/resource.h"
#include "win/FileApi.h"

#include <QApplication>
#include <QLineEdit>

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

std::filesystem::path Root()
{
    // The machine is made on first use; make sure it exists before a test writes into it.
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    return std::filesystem::path(qgetenv("PELLOMARCH_ROOT").toStdString());
}

IMPLEMENT_DYNCREATE(TestDoc, CDocument)

BEGIN_MESSAGE_MAP(TestDoc, CDocument)
    ON_COMMAND(ID_BOTH, OnBoth)
    ON_COMMAND(ID_DOC, OnDoc)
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
    ON_COMMAND(ID_SAMPLE_ADD, OnAdd)
END_MESSAGE_MAP()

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
