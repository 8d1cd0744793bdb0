#include "afx/wnd/CWnd.h"

#include "afx/controls/Notify.h"
#include "afx/dialogs/MessageBoxRunner.h"
#include "afx/menu/CMenu.h"
#include "afx/menu/MenuWidgets.h"
#include "afx/wnd/CFrameWnd.h"
#include "afx/wnd/CView.h"
#include "afx/wnd/Clipboard.h"
#include "afx/wnd/FocusTaker.h"
#include "afx/wnd/FrameImpl.h"
#include "afx/wnd/WndBridge.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <unordered_map>

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

namespace {

struct Handles {
    std::unordered_map<HWND, CWnd*> byHandle;
    std::unordered_map<const QWidget*, CWnd*> byWidget;
    std::uintptr_t next = 0x1000;
};

Handles& handles()
{
    static Handles h;
    return h;
}

// The messages being handled, innermost first. Kept outside the windows: a handler may destroy
// (and delete) its own window before its WindowProc returns.
struct CurrentMsg {
    const CWnd* wnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    const CurrentMsg* outer;
};
thread_local const CurrentMsg* t_currentMsg = nullptr;

// Focus entering a view (or any widget inside it) makes that view the active view of its frame.
void trackFocus()
{
    static bool connected = false;
    if (connected || !qApp)
        return;
    connected = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget* old, QWidget* now) {
        afx::detail::QtCallbackScope scope;
        CWnd* pNew = afx::detail::WindowOfWidget(now);
        CWnd* pOld = afx::detail::WindowOfWidget(old);
        if (pOld && pOld != pNew)
            pOld->SendMessage(WM_KILLFOCUS, reinterpret_cast<WPARAM>(pNew ? pNew->m_hWnd : nullptr));
        if (pNew && pOld != pNew)
            pNew->SendMessage(WM_SETFOCUS, reinterpret_cast<WPARAM>(pOld ? pOld->m_hWnd : nullptr));
    });
}

POINT pointOf(const QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    return {p.x(), p.y()};
}

} // namespace

namespace afx::detail {

AfxWidget::AfxWidget(QWidget* parent)
    : QWidget(parent)
{
}

void AfxWidget::paintEvent(QPaintEvent*)
{
    QtCallbackScope scope;
    if (CWnd* pWnd = CWnd::FromWidget(this))
        pWnd->SendMessage(WM_PAINT);
}

void AfxWidget::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void AfxWidget::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

bool WndEventBridge::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    CWnd* pWnd = widget ? CWnd::FromWidget(widget) : nullptr;
    if (!pWnd)
        return false;
    QtCallbackScope scope;
    switch (event->type()) {
    case QEvent::Close:
        if (widget->isWindow()) {
            // The window decides in OnClose; its widget must outlive this event.
            event->ignore();
            pWnd->PostMessage(WM_CLOSE);
            return true;
        }
        return false;
    case QEvent::WindowTitleChange:
        // A control's window text is what a screen reader calls it, as on the system.
        if (!widget->isWindow())
            widget->setAccessibleName(widget->windowTitle());
        return false;
    case QEvent::Resize: {
        const QSize s = widget->size();
        pWnd->SendMessage(WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(s.width()), static_cast<WORD>(s.height())));
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        const POINT pt = pointOf(me);
        const LPARAM lp = MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y));
        if (me->button() == Qt::LeftButton)
            pWnd->SendMessage(WM_LBUTTONDOWN, 0, lp);
        else if (me->button() == Qt::RightButton)
            pWnd->SendMessage(WM_RBUTTONDOWN, 0, lp);
        return false;
    }
    case QEvent::MouseButtonRelease: {
        // A window of the program's own; the controls say NM_RCLICK and ask for their menu themselves.
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton && dynamic_cast<AfxWidget*>(widget)) {
            const POINT pt = pointOf(me);
            pWnd->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
        }
        return false;
    }
    default:
        return false;
    }
}

CWnd* WindowOfWidget(const QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        if (CWnd* pWnd = CWnd::FromWidget(w))
            return pWnd;
    }
    return nullptr;
}

} // namespace afx::detail

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    if (m_hWnd)
        DestroyWindow();
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    auto& h = handles();
    auto it = h.byHandle.find(hWnd);
    return it == h.byHandle.end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    return FromHandlePermanent(hWnd);
}

CWnd* CWnd::FromWidget(const QWidget* pWidget)
{
    auto& h = handles();
    auto it = h.byWidget.find(pWidget);
    return it == h.byWidget.end() ? nullptr : it->second;
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, CCreateContext* pContext)
{
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID, pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    if (m_hWnd)
        return FALSE;
    CREATESTRUCT cs{};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = static_cast<LONG>(dwStyle);
    cs.x = rect.left;
    cs.y = rect.top;
    // CW_USEDEFAULT in rect.left must not overflow the width.
    const long long cx = static_cast<long long>(rect.right) - rect.left;
    const long long cy = static_cast<long long>(rect.bottom) - rect.top;
    cs.cx = rect.left == CW_USEDEFAULT || cx < 0 || cx > 0x7FFF ? 0 : static_cast<int>(cx);
    cs.cy = rect.top == CW_USEDEFAULT || cy < 0 || cy > 0x7FFF ? 0 : static_cast<int>(cy);
    cs.hwndParent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    cs.hMenu = reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(nID));
    cs.lpCreateParams = lpParam;
    // A window that fails before it exists ends as one that failed in WM_CREATE: PostNcDestroy
    // runs, so objects that delete themselves there do so on every failure.
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    QWidget* parentWidget = pParentWnd ? pParentWnd->GetChildParentWidget() : nullptr;
    QWidget* widget = CreateWidget(cs, parentWidget);
    if (!widget) {
        PostNcDestroy();
        return FALSE;
    }
    m_dwStyle = static_cast<DWORD>(cs.style);
    m_dwExStyle = cs.dwExStyle;
    BindWidget(widget, pParentWnd, nID);
    if (cs.lpszName)
        widget->setWindowTitle(QString::fromUtf8(cs.lpszName));
    if (cs.cx > 0 && cs.cy > 0 && cs.x != CW_USEDEFAULT)
        widget->setGeometry(cs.x, cs.y, cs.cx, cs.cy);
    else if (cs.cx > 0 && cs.cy > 0)
        widget->resize(cs.cx, cs.cy);

    if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow();
        return FALSE;
    }
    if (m_hWnd && m_pParent)
        m_pParent->OnChildCreated(this);
    if (m_hWnd && (m_dwStyle & WS_VISIBLE))
        widget->show();
    return m_hWnd != nullptr;
}

BOOL CWnd::AttachWidget(QWidget* pWidget, CWnd* pParentWnd, UINT nID, DWORD dwStyle)
{
    if (m_hWnd || !pWidget)
        return FALSE;
    m_dwStyle = dwStyle;
    BindWidget(pWidget, pParentWnd, nID);
    return TRUE;
}

void CWnd::BindWidget(QWidget* pWidget, CWnd* pParentWnd, UINT nID)
{
    auto& h = handles();
    m_pWidget = pWidget;
    m_hWnd = reinterpret_cast<HWND>(h.next);
    h.next += 0x10;
    h.byHandle[m_hWnd] = this;
    h.byWidget[pWidget] = this;
    m_nID = nID;
    m_pParent = pParentWnd;
    if (pParentWnd)
        pParentWnd->m_children.push_back(this);
    pWidget->installEventFilter(new afx::detail::WndEventBridge(pWidget));
    trackFocus();
    afx::detail::EnsureApplicationFilter(); // the keys every window has, such as Shift+F10
}

void CWnd::ReleaseWidget()
{
    auto& h = handles();
    h.byHandle.erase(m_hWnd);
    h.byWidget.erase(m_pWidget);
    QWidget* widget = m_pWidget;
    m_pWidget = nullptr;
    m_hWnd = nullptr;
    if (!widget)
        return;
    // Nothing the dying widget emits may reach the library any more.
    widget->blockSignals(true);
    for (QObject* o : widget->findChildren<QObject*>())
        o->blockSignals(true);
    widget->hide();
    if (afx::detail::QtCallbackScope::active())
        widget->deleteLater();
    else
        delete widget;
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    SendMessage(WM_DESTROY);
    const std::vector<CWnd*> children = m_children;
    for (CWnd* child : children) {
        if (std::find(m_children.begin(), m_children.end(), child) != m_children.end())
            child->DestroyWindow();
    }
    if (m_pParent) {
        auto& siblings = m_pParent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        m_pParent->OnChildDestroyed(this);
        m_pParent = nullptr;
    }
    ReleaseWidget();
    PostNcDestroy();
    return TRUE;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&)
{
    return TRUE;
}

void CWnd::PostNcDestroy() {}

QWidget* CWnd::CreateWidget(const CREATESTRUCT&, QWidget* pParentWidget)
{
    return new afx::detail::AfxWidget(pParentWidget);
}

void CWnd::OnChildCreated(CWnd*) {}

void CWnd::OnChildDestroyed(CWnd*) {}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_hWnd)
        return 0;
    return WindowProc(message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_hWnd || !qApp)
        return FALSE;
    const HWND hWnd = m_hWnd;
    QMetaObject::invokeMethod(
        qApp,
        [hWnd, message, wParam, lParam] {
            if (CWnd* pWnd = CWnd::FromHandlePermanent(hWnd))
                pWnd->SendMessage(message, wParam, lParam);
        },
        Qt::QueuedConnection);
    return TRUE;
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep)
{
    const std::vector<CWnd*> children = m_children;
    for (CWnd* child : children) {
        if (std::find(m_children.begin(), m_children.end(), child) == m_children.end())
            continue;
        child->SendMessage(message, wParam, lParam);
        if (bDeep)
            child->SendMessageToDescendants(message, wParam, lParam, TRUE);
    }
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const CurrentMsg msg{this, message, wParam, lParam, t_currentMsg};
    t_currentMsg = &msg;
    LRESULT lResult = 0;
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = DefWindowProc(message, wParam, lParam);
    t_currentMsg = msg.outer; // `this` may be gone by now
    return lResult;
}

LRESULT CWnd::Default()
{
    for (const CurrentMsg* msg = t_currentMsg; msg; msg = msg->outer) {
        if (msg->wnd == this)
            return DefWindowProc(msg->message, msg->wParam, msg->lParam);
    }
    return 0;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE)
        DestroyWindow();
    // A right click that the window leaves alone asks for a context menu at the pointer.
    if (message == WM_RBUTTONUP && m_pWidget) {
        const QPoint at = m_pWidget->mapToGlobal(QPoint(static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                                                         static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)))));
        afx::detail::SendContextMenu(this, at);
    }
    // A child that leaves its context menu alone lets its parent offer one.
    if (message == WM_CONTEXTMENU && (m_dwStyle & WS_CHILD) && m_pParent)
        return m_pParent->SendMessage(message, wParam, lParam);
    return 0;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT lResult = 0;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        if (pResult)
            *pResult = 1;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        if (!OnNotify(wParam, lParam, &lResult))
            return FALSE;
        if (pResult)
            *pResult = lResult;
        return TRUE;
    }
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(GetMessageMap(), message, 0, 0);
    if (!e)
        return FALSE;
    const POINT pt{static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                   static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
    switch (e->nSig) {
    case AfxSig_is:
        lResult = (this->*AfxMsgUncast<int (CWnd::*)(LPCREATESTRUCT)>(e->pfn))(reinterpret_cast<LPCREATESTRUCT>(lParam));
        break;
    case AfxSig_vvMsg:
        (this->*AfxMsgUncast<void (CWnd::*)()>(e->pfn))();
        break;
    case AfxSig_vWnd:
        (this->*AfxMsgUncast<void (CWnd::*)(CWnd*)>(e->pfn))(FromHandle(reinterpret_cast<HWND>(wParam)));
        break;
    case AfxSig_vwii:
        (this->*AfxMsgUncast<void (CWnd::*)(UINT, int, int)>(e->pfn))(static_cast<UINT>(wParam), pt.x, pt.y);
        break;
    case AfxSig_vwp:
        (this->*AfxMsgUncast<void (CWnd::*)(UINT, POINT)>(e->pfn))(static_cast<UINT>(wParam), pt);
        break;
    case AfxSig_vWndp:
        (this->*AfxMsgUncast<void (CWnd::*)(CWnd*, CPoint)>(e->pfn))(FromHandle(reinterpret_cast<HWND>(wParam)),
                                                                     CPoint(pt));
        break;
    case AfxSig_vMwb:
        (this->*AfxMsgUncast<void (CWnd::*)(CMenu*, UINT, BOOL)>(e->pfn))(
            CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), LOWORD(static_cast<DWORD_PTR>(lParam)),
            HIWORD(static_cast<DWORD_PTR>(lParam)) != 0);
        break;
    case AfxSig_lwl:
        lResult = (this->*AfxMsgUncast<LRESULT (CCmdTarget::*)(WPARAM, LPARAM)>(e->pfn))(wParam, lParam);
        break;
    default:
        return FALSE;
    }
    if (pResult)
        *pResult = lResult;
    return TRUE;
}

namespace {

// Only records what the update handlers decide, to drop a command that became disabled.
class CTestCmdUI : public CCmdUI {
public:
    void SetCheck(int) override {}
    void SetText(const char*) override {}
};

} // namespace

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nID = LOWORD(wParam);
    const HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
    int nCode = HIWORD(wParam);
    if (!hWndCtrl) {
        // A menu item or an accelerator: a command whose update handler disables it is dropped.
        CTestCmdUI state;
        state.m_nID = nID;
        OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &state, nullptr);
        if (state.m_bEnableChanged && !state.m_bEnabled)
            return TRUE;
        nCode = CN_COMMAND;
    } else {
        if (ReflectLastMsg(hWndCtrl, WM_COMMAND, wParam, lParam, nullptr))
            return TRUE;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    auto* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
    if (!pNMHDR)
        return FALSE;
    if (ReflectLastMsg(pNMHDR->hwndFrom, WM_NOTIFY, static_cast<WPARAM>(pNMHDR->idFrom), lParam, pResult))
        return TRUE;
    AFX_NOTIFY notify{pResult, pNMHDR};
    return OnCmdMsg(static_cast<UINT>(pNMHDR->idFrom),
                    MAKELONG(static_cast<WORD>(pNMHDR->code), static_cast<WORD>(WM_NOTIFY)), &notify, nullptr);
}

BOOL CWnd::ReflectLastMsg(HWND hWndChild, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    CWnd* pWnd = FromHandlePermanent(hWndChild);
    return pWnd ? pWnd->OnChildNotify(message, wParam, lParam, pResult) : FALSE;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_NOTIFY) {
        auto* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
        LRESULT ignored = 0;
        AFX_NOTIFY notify{pResult ? pResult : &ignored, pNMHDR};
        return OnCmdMsg(0, MAKELONG(static_cast<WORD>(pNMHDR->code), static_cast<WORD>(WM_REFLECT_BASE + WM_NOTIFY)),
                        &notify, nullptr);
    }
    if (message == WM_COMMAND) {
        return OnCmdMsg(0, MAKELONG(HIWORD(wParam), static_cast<WORD>(WM_REFLECT_BASE + WM_COMMAND)), nullptr,
                        nullptr);
    }
    return FALSE;
}

CWnd* CWnd::GetParent() const
{
    return m_pParent;
}

CFrameWnd* CWnd::GetParentFrame() const
{
    for (CWnd* p = m_pParent; p; p = p->m_pParent) {
        if (p->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            return static_cast<CFrameWnd*>(p);
    }
    return nullptr;
}

CWnd* CWnd::GetTopLevelParent() const
{
    const CWnd* p = this;
    while (p->m_pParent)
        p = p->m_pParent;
    return const_cast<CWnd*>(p);
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    for (CWnd* child : m_children) {
        if (child->GetDlgCtrlID() == nID)
            return child;
    }
    return nullptr;
}

// A direct child with the identifier wins, unless it has a child of the same identifier itself
// (a splitter's first pane bears the splitter's identifier); then the search goes deeper.
CWnd* CWnd::GetDescendantWindow(int nID, BOOL bOnlyPerm) const
{
    if (CWnd* child = GetDlgItem(nID)) {
        if (!child->m_children.empty()) {
            if (CWnd* inner = child->GetDescendantWindow(nID, bOnlyPerm))
                return inner;
        }
        return child;
    }
    for (CWnd* child : m_children) {
        if (CWnd* found = child->GetDescendantWindow(nID, bOnlyPerm))
            return found;
    }
    return nullptr;
}

int CWnd::SetDlgCtrlID(int nID)
{
    const int old = static_cast<int>(m_nID);
    m_nID = static_cast<UINT>(nID);
    return old;
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT)
{
    const DWORD old = m_dwStyle;
    m_dwStyle = (m_dwStyle & ~dwRemove) | dwAdd;
    return old != m_dwStyle;
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    if (!m_pWidget)
        return FALSE;
    const BOOL wasVisible = m_pWidget->isVisible();
    switch (nCmdShow) {
    case SW_HIDE:
        m_pWidget->hide();
        m_dwStyle &= ~WS_VISIBLE;
        return wasVisible;
    case SW_SHOWMAXIMIZED:
        m_pWidget->showMaximized();
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        m_pWidget->showMinimized();
        break;
    case SW_RESTORE:
        m_pWidget->showNormal();
        break;
    default:
        m_pWidget->show();
        break;
    }
    m_dwStyle |= WS_VISIBLE;
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const
{
    return m_pWidget && m_pWidget->isVisible();
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    if (!m_pWidget)
        return FALSE;
    const BOOL wasDisabled = !m_pWidget->isEnabled();
    m_pWidget->setEnabled(bEnable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const
{
    return m_pWidget && m_pWidget->isEnabled();
}

void CWnd::SetWindowText(LPCTSTR lpszString)
{
    if (m_pWidget)
        m_pWidget->setWindowTitle(QString::fromUtf8(lpszString ? lpszString : ""));
}

void CWnd::GetWindowText(CString& rString) const
{
    rString = m_pWidget ? CString(m_pWidget->windowTitle().toUtf8().toStdString()) : CString();
}

int CWnd::GetWindowTextLength() const
{
    CString s;
    GetWindowText(s);
    return s.GetLength();
}

void CWnd::Invalidate(BOOL)
{
    if (m_pWidget)
        m_pWidget->update();
}

void CWnd::UpdateWindow()
{
    if (m_pWidget)
        m_pWidget->repaint();
}

CWnd* CWnd::SetFocus()
{
    CWnd* old = GetFocus();
    if (m_pWidget) {
        m_pWidget->setFocus(Qt::OtherFocusReason);
        if (auto* taker = dynamic_cast<afx::detail::FocusTaker*>(m_pWidget); taker && !m_pWidget->hasFocus())
            taker->focusGiven();
    }
    return old;
}

CWnd* CWnd::GetFocus()
{
    return afx::detail::WindowOfWidget(QApplication::focusWidget());
}

void CWnd::GetClientRect(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    const QSize s = m_pWidget ? m_pWidget->size() : QSize();
    *lpRect = {0, 0, s.width(), s.height()};
}

void CWnd::GetWindowRect(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    if (!m_pWidget) {
        *lpRect = {};
        return;
    }
    const QPoint topLeft = m_pWidget->mapToGlobal(QPoint(0, 0));
    const QSize s = m_pWidget->frameSize();
    *lpRect = {topLeft.x(), topLeft.y(), topLeft.x() + s.width(), topLeft.y() + s.height()};
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const
{
    if (!lpPoint || !m_pWidget)
        return;
    const QPoint p = m_pWidget->mapToGlobal(QPoint(lpPoint->x, lpPoint->y));
    *lpPoint = {p.x(), p.y()};
}

void CWnd::ClientToScreen(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    POINT corners[2] = {{lpRect->left, lpRect->top}, {lpRect->right, lpRect->bottom}};
    ClientToScreen(&corners[0]);
    ClientToScreen(&corners[1]);
    *lpRect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const
{
    if (!lpPoint || !m_pWidget)
        return;
    const QPoint p = m_pWidget->mapFromGlobal(QPoint(lpPoint->x, lpPoint->y));
    *lpPoint = {p.x(), p.y()};
}

void CWnd::ScreenToClient(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    POINT corners[2] = {{lpRect->left, lpRect->top}, {lpRect->right, lpRect->bottom}};
    ScreenToClient(&corners[0]);
    ScreenToClient(&corners[1]);
    *lpRect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

CMenu* CWnd::GetMenu() const
{
    auto* window = qobject_cast<QMainWindow*>(m_pWidget);
    auto* bar = window ? qobject_cast<QMenuBar*>(window->menuWidget()) : nullptr;
    return bar ? CMenu::FromHandle(afx::detail::HandleOfMenu(bar)) : nullptr;
}

BOOL CWnd::OpenClipboard()
{
    return ::OpenClipboard(m_hWnd);
}

void CWnd::DrawMenuBar()
{
    if (auto* window = qobject_cast<QMainWindow*>(m_pWidget); window && window->menuWidget())
        window->menuWidget()->update();
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL)
{
    if (m_pWidget)
        m_pWidget->setGeometry(x, y, nWidth, nHeight);
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint)
{
    if (lpRect)
        MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
{
    QWidget* owner = m_pWidget ? m_pWidget->window() : nullptr;
    return afx::detail::RunMessageBox(owner, lpszText, lpszCaption, nType);
}

int CWnd::OnCreate(LPCREATESTRUCT)
{
    return static_cast<int>(Default());
}

void CWnd::OnDestroy()
{
    Default();
}

void CWnd::OnClose()
{
    Default();
}

void CWnd::OnPaint()
{
    Default();
}

void CWnd::OnSetFocus(CWnd*)
{
    Default();
}

void CWnd::OnKillFocus(CWnd*)
{
    Default();
}

void CWnd::OnSize(UINT, int, int)
{
    Default();
}

void CWnd::OnLButtonDown(UINT, POINT)
{
    Default();
}

void CWnd::OnRButtonDown(UINT, POINT)
{
    Default();
}

void CWnd::OnRButtonUp(UINT, POINT)
{
    Default();
}

void CWnd::OnContextMenu(CWnd*, CPoint)
{
    Default();
}

void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL)
{
    Default();
}
