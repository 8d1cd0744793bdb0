#include "afx/wnd/CFrameWnd.h"

#include "afx/app/CWinApp.h"
#include "afx/doc/CCreateContext.h"
#include "afx/doc/CDocument.h"
#include "afx/help/HelpWindow.h"
#include "afx/menu/CMenu.h"
#include "afx/menu/MenuWidgets.h"
#include "afx/ole/AfxOle.h"
#include "resdata/ResourceData.h"
#include "afx/wnd/ActionCmdUI.h"
#include "afx/wnd/CControlBar.h"
#include "afx/wnd/CStatusBar.h"
#include "afx/wnd/CToolBar.h"
#include "afx/wnd/KeyState.h"
#include "afx/wnd/CView.h"
#include "afx/wnd/DibImage.h"
#include "afx/wnd/FrameImpl.h"
#include "afx/wnd/Keys.h"
#include "afx/wnd/WndBridge.h"

#include <QApplication>
#include <cstdio>
#include <ctime>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_CLOSE()
    ON_WM_SETFOCUS()
    ON_WM_INITMENUPOPUP()
    ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
    ON_COMMAND_EX(ID_VIEW_TOOLBAR, OnBarCheck)
    ON_COMMAND_EX(ID_VIEW_STATUS_BAR, OnBarCheck)
    ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, OnUpdateControlBarMenu)
    ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, OnUpdateControlBarMenu)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_CAPS, OnUpdateKeyIndicator)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_NUM, OnUpdateKeyIndicator)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_SCRL, OnUpdateKeyIndicator)
END_MESSAGE_MAP()

const RECT CFrameWnd::rectDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};

namespace {

using afx::detail::HELP_CONTEXT;
using afx::detail::HELP_FINDER;
using afx::detail::HID_BASE_COMMAND;
using afx::detail::HID_BASE_RESOURCE;

CString stringOf(UINT nID)
{
    const afx::res::StringEntry* s = afx::res::FindString(nID);
    return s ? CString(s->text) : CString();
}

Qt::ToolBarArea areaOf(DWORD dwStyle)
{
    if (dwStyle & CBRS_ALIGN_TOP)
        return Qt::TopToolBarArea;
    if (dwStyle & CBRS_ALIGN_BOTTOM)
        return Qt::BottomToolBarArea;
    if (dwStyle & CBRS_ALIGN_LEFT)
        return Qt::LeftToolBarArea;
    if (dwStyle & CBRS_ALIGN_RIGHT)
        return Qt::RightToolBarArea;
    return Qt::TopToolBarArea;
}

} // namespace

namespace afx::detail {

FrameWindow::FrameWindow(CFrameWnd* frame, QWidget* parent)
    : QMainWindow(parent)
    , m_frame(frame)
{
}

// Prompts of highlighted menu items and rested-on buttons go to the status bar's message area;
// leaving them brings the idle text back.
bool FrameWindow::event(QEvent* event)
{
    if (event->type() == QEvent::Paint)
        reportFirstPaint();
    if (event->type() == QEvent::StatusTip) {
        QtCallbackScope scope;
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        if (CWnd::FromWidget(this) == m_frame) {
            if (tip.isEmpty())
                m_frame->SetMessageText(m_frame->IsInHelpMode() ? AFX_IDS_HELPMODEMESSAGE : AFX_IDS_IDLEMESSAGE);
            else
                m_frame->SetMessageText(tip.toUtf8().constData());
        }
        return true;
    }
    return QMainWindow::event(event);
}

// For the start-up benchmark: the moment the first frame first paints, once per process.
void FrameWindow::reportFirstPaint()
{
    static bool reported = false;
    if (reported || !qEnvironmentVariableIsSet("PELLOMARCH_FIRST_PAINT"))
        return;
    reported = true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("first-paint %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
}

UINT CommandOf(const QAction* action)
{
    return action ? action->data().toUInt() : 0;
}

void SetCommandOf(QAction* action, UINT nID)
{
    action->setData(nID);
}

void FrameImpl::buildMenu(QMainWindow* w, unsigned menuId)
{
    const afx::res::Menu* menu = afx::res::FindMenu(menuId);
    if (!menu)
        return;
    QMenuBar* bar = w->menuBar();
    AppendResourceItems(bar, menu->items, menu->count);
    ForEachPopup(bar, [this](QMenu* popup) {
        for (QAction* a : popup->actions()) {
            if (const UINT id = CommandOf(a); id && !a->menu()) {
                CString prompt;
                m_frame->GetMessageString(id, prompt);
                a->setStatusTip(QString::fromUtf8(static_cast<LPCTSTR>(prompt)));
            }
        }
    });
    QObject::connect(bar, &QMenuBar::triggered, bar, [this](QAction* a) {
        QtCallbackScope scope;
        if (const UINT id = CommandOf(a); id && !a->menu())
            runMenuCommand(id);
    });
}

void FrameImpl::loadIcon(QMainWindow* w, unsigned iconId)
{
    const afx::res::FileResource* icon = afx::res::FindIcon(iconId);
    if (!icon)
        return;
    QImage image = IconFileImage(icon->data, icon->size);
    if (image.isNull() && !image.loadFromData(icon->data, static_cast<int>(icon->size), "ICO"))
        return;
    w->setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

bool FrameImpl::loadAccelerators(unsigned id)
{
    const afx::res::AccelTable* table = afx::res::FindAccelerators(id);
    if (!table || table->count == 0)
        return false;
    std::vector<ACCEL> entries;
    for (unsigned i = 0; i < table->count; ++i) {
        const afx::res::Accel& a = table->entries[i];
        entries.push_back({static_cast<BYTE>(a.flags), static_cast<WORD>(a.key), static_cast<WORD>(a.command)});
    }
    const HACCEL hAccel = CreateAcceleratorTable(entries.data(), static_cast<int>(entries.size()));
    if (!hAccel)
        return false;
    if (m_frame->m_hAccelTable)
        DestroyAcceleratorTable(m_frame->m_hAccelTable);
    m_frame->m_hAccelTable = hAccel;
    return true;
}

void FrameImpl::updateMenu(QMenu* menu)
{
    // Guarded: the recent-file item adds and removes its siblings while it is updated.
    QList<QPointer<QAction>> actions;
    for (QAction* a : menu->actions())
        actions << a;
    CMenu* pMenu = CMenu::FromHandle(HandleOfMenu(menu));
    for (qsizetype i = 0; i < actions.size(); ++i) {
        QAction* a = actions[i];
        if (!a || a->isSeparator() || a->menu() || !CommandOf(a))
            continue;
        // Items added while the program runs get their prompt here, as the frame gives it now.
        CString prompt;
        m_frame->GetMessageString(CommandOf(a), prompt);
        if (const QString tip = QString::fromUtf8(static_cast<LPCTSTR>(prompt)); a->statusTip() != tip)
            a->setStatusTip(tip);
        ActionCmdUI ui(a);
        ui.m_pMenu = pMenu;
        ui.m_nIndex = static_cast<UINT>(i);
        ui.m_nIndexMax = static_cast<UINT>(actions.size());
        ui.DoUpdate(m_frame, TRUE);
    }
}

void FrameImpl::updateAllMenus()
{
    if (window)
        ForEachPopup(window->menuBar(), [this](QMenu* popup) { updateMenu(popup); });
}

UINT FrameImpl::acceleratorCommand(const QKeyEvent* event) const
{
    const KeyStroke k = KeyStrokeOf(event);
    const HACCEL hAccel = m_frame->m_hAccelTable;
    if (!k.vk || !hAccel)
        return 0;
    // Read at each key, so that a table the program put in place while it runs is the one used.
    std::vector<ACCEL> entries(static_cast<std::size_t>(CopyAcceleratorTable(hAccel, nullptr, 0)));
    entries.resize(static_cast<std::size_t>(CopyAcceleratorTable(hAccel, entries.data(), static_cast<int>(entries.size()))));
    for (const ACCEL& a : entries) {
        if (!(a.fVirt & FVIRTKEY)) {
            // A character entry: the key's text, any modifiers but Alt as the entry says.
            const QString text = event->text();
            if (text.size() == 1 && text[0].unicode() == a.key && k.alt == bool(a.fVirt & FALT))
                return a.cmd;
            continue;
        }
        if (a.key == k.vk && k.shift == bool(a.fVirt & FSHIFT) && k.control == bool(a.fVirt & FCONTROL)
            && k.alt == bool(a.fVirt & FALT))
            return a.cmd;
    }
    return 0;
}

UINT FrameImpl::AcceleratorOf(CFrameWnd* frame, const QKeyEvent* event)
{
    return frame->m_impl->acceleratorCommand(event);
}

void FrameImpl::runMenuCommand(UINT nID)
{
    if (m_frame->IsInHelpMode()) {
        m_frame->ExitHelpMode();
        if (CWinApp* pApp = AfxGetApp())
            pApp->WinHelp(HID_BASE_COMMAND + nID, HELP_CONTEXT);
        return;
    }
    m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(nID), 0), 0);
}

} // namespace afx::detail

CFrameWnd::CFrameWnd()
    : m_impl(std::make_unique<afx::detail::FrameImpl>(this))
{
}

CFrameWnd::~CFrameWnd()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    m_nIDHelp = nIDResource;
    m_nIDResource = nIDResource;
    const CString all = stringOf(nIDResource);
    const int lf = all.Find('\n');
    m_strTitle = lf < 0 ? all : all.Left(lf);
    if (!Create(nullptr, m_strTitle, dwDefaultStyle, rectDefault, pParentWnd,
                reinterpret_cast<LPCTSTR>(static_cast<std::uintptr_t>(nIDResource)), 0, pContext))
        return FALSE; // the frame has destroyed itself
    LoadAccelTable(nIDResource);
    return TRUE;
}

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCTSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext)
{
    m_strTitle = lpszWindowName ? lpszWindowName : "";
    const auto menuId = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(lpszMenuName));
    if (!m_nIDResource)
        m_nIDResource = menuId;
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, menuId, pContext);
}

BOOL CFrameWnd::LoadAccelTable(UINT nIDResource)
{
    return m_impl->loadAccelerators(nIDResource);
}

QWidget* CFrameWnd::CreateWidget(const CREATESTRUCT& cs, QWidget* pParentWidget)
{
    auto* w = new afx::detail::FrameWindow(this, pParentWidget);
    m_impl->window = w;
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    const auto menuId = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(cs.hMenu));
    m_impl->buildMenu(w, menuId);
    m_impl->loadIcon(w, m_nIDResource ? m_nIDResource : menuId);
    if (cs.cx <= 0 || cs.cy <= 0)
        w->resize(640, 480);
    afx::detail::EnsureApplicationFilter();
    return w;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = "AfxFrameOrView";
    return CWnd::PreCreateWindow(cs);
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    return OnCreateHelper(lpcs, static_cast<CCreateContext*>(lpcs->lpCreateParams)) ? 0 : -1;
}

BOOL CFrameWnd::OnCreateHelper(LPCREATESTRUCT lpcs, CCreateContext* pContext)
{
    if (!OnCreateClient(lpcs, pContext)) {
        TRACE("Failed to create client pane/view for frame.\n");
        return FALSE;
    }
    PostMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    RecalcLayout();
    return TRUE;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    if (pContext && pContext->m_pNewViewClass)
        return CreateView(pContext, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID)
{
    CObject* pObject = pContext && pContext->m_pNewViewClass ? pContext->m_pNewViewClass->CreateObject() : nullptr;
    if (!pObject || !pObject->IsKindOf(RUNTIME_CLASS(CWnd))) {
        TRACE("Error: the view class cannot be created.\n");
        delete pObject;
        return nullptr;
    }
    auto* pView = static_cast<CWnd*>(pObject);
    if (!pView->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, RECT{0, 0, 0, 0}, this, nID, pContext))
        return nullptr; // a view deletes itself when it fails
    return pView;
}

void CFrameWnd::OnChildCreated(CWnd* pChild)
{
    QMainWindow* w = m_impl->window;
    if (!w)
        return;
    if (pChild->IsKindOf(RUNTIME_CLASS(CStatusBar))) {
        w->setStatusBar(static_cast<QStatusBar*>(pChild->GetWidget()));
        return;
    }
    if (pChild->IsKindOf(RUNTIME_CLASS(CControlBar))) {
        if (auto* tb = qobject_cast<QToolBar*>(pChild->GetWidget()))
            w->addToolBar(areaOf(static_cast<CControlBar*>(pChild)->GetBarStyle()), tb);
        return;
    }
    if (pChild->GetDlgCtrlID() == AFX_IDW_PANE_FIRST)
        w->setCentralWidget(pChild->GetWidget());
}

void CFrameWnd::OnChildDestroyed(CWnd* pChild)
{
    QMainWindow* w = m_impl->window;
    if (!w)
        return;
    if (w->centralWidget() == pChild->GetWidget())
        w->takeCentralWidget();
    if (pChild->GetWidget() && w->statusBar() == pChild->GetWidget())
        w->setStatusBar(nullptr);
}

void CFrameWnd::OnDestroy()
{
    m_pViewActive = nullptr;
    if (m_bHelpMode)
        ExitHelpMode();
    CWnd::OnDestroy();
}

void CFrameWnd::PostNcDestroy()
{
    m_impl->window = nullptr;
    if (m_hAccelTable) {
        DestroyAcceleratorTable(m_hAccelTable);
        m_hAccelTable = nullptr;
    }
    CWinApp* pApp = AfxGetApp();
    if (pApp && pApp->m_pMainWnd == this) {
        pApp->m_pMainWnd = nullptr;
        // Objects or requests that automation clients still hold keep the program; the last of
        // them to go ends it.
        if (AfxOleCanExitApp())
            AfxPostQuitMessage(0);
    }
    delete this;
}

void CFrameWnd::OnClose()
{
    CDocument* pDocument = GetActiveDocument();
    if (pDocument && !pDocument->CanCloseFrame(this))
        return;
    CWinApp* pApp = AfxGetApp();
    const HWND hWnd = m_hWnd;
    if (pApp && pApp->m_pMainWnd == this) {
        // Closing the documents destroys their frames, this one among them.
        pApp->CloseAllDocuments(FALSE);
        if (!CWnd::FromHandlePermanent(hWnd))
            return;
    } else if (pDocument) {
        pDocument->OnCloseDocument();
        if (!CWnd::FromHandlePermanent(hWnd))
            return;
    }
    DestroyWindow();
}

void CFrameWnd::OnSetFocus(CWnd* pOldWnd)
{
    CWnd::OnSetFocus(pOldWnd);
    if (m_pViewActive)
        m_pViewActive->SetFocus();
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CView* pView = GetActiveView(); pView && pView->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinApp* pApp = AfxGetApp();
    return pApp && pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify)
{
    CView* pViewOld = m_pViewActive;
    if (pViewNew == pViewOld)
        return;
    m_pViewActive = nullptr; // nobody is active while the old view hears that it is no longer
    if (pViewOld && bNotify)
        pViewOld->OnActivateView(FALSE, pViewNew, pViewOld);
    m_pViewActive = pViewNew;
    if (pViewNew && bNotify)
        pViewNew->OnActivateView(TRUE, pViewNew, pViewOld);
}

CDocument* CFrameWnd::GetActiveDocument()
{
    return m_pViewActive ? m_pViewActive->GetDocument() : nullptr;
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    CView* pView = nullptr;
    if (!GetActiveView()) {
        CWnd* pWnd = GetDescendantWindow(AFX_IDW_PANE_FIRST, TRUE);
        if (pWnd && pWnd->IsKindOf(RUNTIME_CLASS(CView))) {
            pView = static_cast<CView*>(pWnd);
            SetActiveView(pView, FALSE);
        }
    }
    if (bMakeVisible) {
        SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE);
        int nCmdShow = -1;
        if (CWinApp* pApp = AfxGetApp(); pApp && pApp->m_pMainWnd == this) {
            nCmdShow = pApp->m_nCmdShow;
            pApp->m_nCmdShow = -1;
        }
        ActivateFrame(nCmdShow);
        if (pView)
            pView->OnActivateView(TRUE, pView, pView);
    }
    (void)pDoc;
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::ActivateFrame(int nCmdShow)
{
    ShowWindow(nCmdShow == -1 ? SW_SHOW : nCmdShow);
    if (QWidget* w = GetWidget()) {
        w->raise();
        w->activateWindow();
    }
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    CString title = m_strTitle;
    CDocument* pDoc = GetActiveDocument();
    if (bAddToTitle && (GetStyle() & FWS_ADDTOTITLE) && pDoc && !pDoc->GetTitle().IsEmpty())
        title = pDoc->GetTitle() + " - " + m_strTitle;
    SetWindowText(title);
}

// A Qt main window has its dock sites at every edge already; which edges a bar may use is the
// bar's own EnableDocking.
void CFrameWnd::EnableDocking(DWORD dwDockStyle)
{
    m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY;
}

void CFrameWnd::DockControlBar(CControlBar* pBar, UINT, LPCRECT)
{
    QMainWindow* w = m_impl->window;
    auto* tb = pBar ? qobject_cast<QToolBar*>(pBar->GetWidget()) : nullptr;
    if (!w || !tb)
        return;
    w->addToolBar(areaOf(pBar->GetBarStyle()), tb);
    tb->show();
}

void CFrameWnd::FloatControlBar(CControlBar* pBar, POINT point, DWORD)
{
    auto* tb = pBar ? qobject_cast<QToolBar*>(pBar->GetWidget()) : nullptr;
    if (!tb)
        return;
    tb->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    tb->move(point.x, point.y);
    tb->adjustSize();
    tb->show();
}

CControlBar* CFrameWnd::GetControlBar(UINT nID) const
{
    for (CWnd* child : ChildWindows()) {
        if (static_cast<UINT>(child->GetDlgCtrlID()) == nID && child->IsKindOf(RUNTIME_CLASS(CControlBar)))
            return static_cast<CControlBar*>(child);
    }
    return nullptr;
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL)
{
    if (pBar)
        pBar->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

void CFrameWnd::RecalcLayout(BOOL) {}

BOOL CFrameWnd::OnBarCheck(UINT nID)
{
    CControlBar* pBar = GetControlBar(nID);
    if (!pBar)
        return FALSE;
    ShowControlBar(pBar, !pBar->IsWindowVisible(), FALSE);
    return TRUE;
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI)
{
    CControlBar* pBar = GetControlBar(pCmdUI->m_nID);
    if (!pBar) {
        pCmdUI->ContinueRouting();
        return;
    }
    pCmdUI->SetCheck(pBar->IsWindowVisible() ? 1 : 0);
    pCmdUI->Enable(TRUE);
}

void CFrameWnd::OnUpdateKeyIndicator(CCmdUI* pCmdUI)
{
    int vk = VK_CAPITAL;
    if (pCmdUI->m_nID == ID_INDICATOR_NUM)
        vk = VK_NUMLOCK;
    else if (pCmdUI->m_nID == ID_INDICATOR_SCRL)
        vk = VK_SCROLL;
    pCmdUI->Enable((GetKeyState(vk) & 1) != 0);
}

CWnd* CFrameWnd::GetMessageBar() const
{
    return GetDescendantWindow(AFX_IDW_STATUS_BAR, TRUE);
}

void CFrameWnd::SetMessageText(LPCTSTR lpszText)
{
    CWnd* pBar = GetMessageBar();
    if (pBar && pBar->IsKindOf(RUNTIME_CLASS(CStatusBar)))
        static_cast<CStatusBar*>(pBar)->SetPaneText(0, lpszText);
}

void CFrameWnd::SetMessageText(UINT nID)
{
    CString text;
    GetMessageString(nID, text);
    SetMessageText(text);
}

void CFrameWnd::GetMessageString(UINT nID, CString& rMessage) const
{
    const CString all = stringOf(nID);
    const int lf = all.Find('\n');
    rMessage = lf < 0 ? all : all.Left(lf);
}

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam)
{
    if (lParam)
        SetMessageText(reinterpret_cast<LPCTSTR>(lParam));
    else
        SetMessageText(static_cast<UINT>(wParam));
    return 0;
}

void CFrameWnd::OnInitMenuPopup(CMenu* pPopupMenu, UINT, BOOL bSysMenu)
{
    auto* menu = qobject_cast<QMenu*>(pPopupMenu ? afx::detail::MenuOfHandle(pPopupMenu->m_hMenu) : nullptr);
    if (menu && !bSysMenu)
        m_impl->updateMenu(menu);
}

void CFrameWnd::OnIdleUpdateCmdUI()
{
    if (!m_hWnd)
        return;
    m_impl->updateAllMenus();
    for (CWnd* child : ChildWindows()) {
        if (child->IsKindOf(RUNTIME_CLASS(CControlBar)))
            static_cast<CControlBar*>(child)->OnUpdateCmdUI(this, TRUE);
    }
}

namespace {

// The update pass's answer for one command, with no item to change.
class CProbeCmdUI : public CCmdUI {
public:
    void SetCheck(int) override {}
};

} // namespace

BOOL CFrameWnd::IsCommandEnabled(UINT nID)
{
    CProbeCmdUI ui;
    ui.m_nID = nID;
    ui.DoUpdate(this, TRUE);
    return ui.m_bEnabled;
}

BOOL CFrameWnd::TranslateAccelerator(const QKeyEvent* event)
{
    const UINT nID = m_impl->acceleratorCommand(event);
    if (!nID)
        return FALSE;
    // The key is the accelerator's even when its command is disabled: then it does nothing.
    if (IsCommandEnabled(nID))
        SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(nID), 1), 0);
    return TRUE;
}

void CFrameWnd::OnHelp()
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->WinHelp(HID_BASE_RESOURCE + m_nIDHelp, HELP_CONTEXT);
}

void CFrameWnd::OnHelpFinder()
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->WinHelp(0, HELP_FINDER);
}

void CFrameWnd::OnContextHelp()
{
    if (m_bHelpMode)
        return;
    m_bHelpMode = TRUE;
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
    SetMessageText(AFX_IDS_HELPMODEMESSAGE);
}

void CFrameWnd::ExitHelpMode()
{
    if (!m_bHelpMode)
        return;
    m_bHelpMode = FALSE;
    QApplication::restoreOverrideCursor();
    SetMessageText(AFX_IDS_IDLEMESSAGE);
}

// The subject of a click in help mode: a toolbar button's command, else the window's resource.
DWORD CFrameWnd::HelpContextAt(QWidget* pWidget, POINT ptScreen)
{
    for (QWidget* w = pWidget; w; w = w->parentWidget()) {
        if (auto* tb = qobject_cast<QToolBar*>(w)) {
            if (QAction* a = tb->actionAt(tb->mapFromGlobal(QPoint(ptScreen.x, ptScreen.y))); a && afx::detail::CommandOf(a))
                return HID_BASE_COMMAND + afx::detail::CommandOf(a);
        }
        if (auto* button = qobject_cast<QToolButton*>(w); button && button->defaultAction()
            && afx::detail::CommandOf(button->defaultAction()))
            return HID_BASE_COMMAND + afx::detail::CommandOf(button->defaultAction());
    }
    return HID_BASE_RESOURCE + m_nIDHelp;
}
