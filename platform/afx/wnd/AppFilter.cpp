#include "afx/wnd/CFrameWnd.h"
#include "afx/wnd/FrameImpl.h"
#include "afx/wnd/WndBridge.h"

#include "afx/app/CWinApp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

namespace afx::detail {
namespace {

bool s_idlePending = true;
bool s_idleScheduled = false;

// The message loop's idle time: once the events that are waiting have been handled, the
// application's OnIdle runs until it has nothing more to do.
void runIdle()
{
    s_idleScheduled = false;
    if (!TakeIdlePending())
        return;
    if (CWinApp* pApp = AfxGetApp()) {
        for (LONG n = 0; n < 16 && pApp->OnIdle(n); ++n) {
        }
    }
}

void scheduleIdle()
{
    if (s_idleScheduled || !qApp)
        return;
    s_idleScheduled = true;
    QTimer::singleShot(0, qApp, runIdle);
}

CFrameWnd* frameOfWidget(QObject* object)
{
    auto* w = qobject_cast<QWidget*>(object);
    if (!w)
        return nullptr;
    CWnd* pWnd = CWnd::FromWidget(w->window());
    return pWnd && pWnd->IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? static_cast<CFrameWnd*>(pWnd) : nullptr;
}

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::FocusIn:
    case QEvent::WindowActivate:
    case QEvent::Show:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

class ApplicationFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (isInput(type))
            SetIdlePending();
        if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::MouseButtonPress)
            return false;
        // A modal dialog or an open menu keeps its own keys and clicks.
        if (QApplication::activeModalWidget() || (type != QEvent::MouseButtonPress && QApplication::activePopupWidget()))
            return false;
        CFrameWnd* pFrame = frameOfWidget(watched);
        if (!pFrame) {
            if (type == QEvent::MouseButtonPress)
                pFrame = helpModeFrame();
            if (!pFrame)
                return false;
        }
        QtCallbackScope scope;
        if (pFrame->IsInHelpMode())
            return helpModeEvent(pFrame, watched, event);
        if (type == QEvent::MouseButtonPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (type == QEvent::ShortcutOverride) {
            // Claim the key, so that no shortcut of a widget takes it before the key press comes.
            if (pFrame->m_hWnd && frameHasAccelerator(pFrame, key)) {
                event->accept();
                return true;
            }
            return false;
        }
        return pFrame->TranslateAccelerator(key) != FALSE;
    }

private:
    static bool frameHasAccelerator(CFrameWnd* pFrame, QKeyEvent* key);
    static CFrameWnd* helpModeFrame();

    static bool helpModeEvent(CFrameWnd* pFrame, QObject* watched, QEvent* event)
    {
        if (event->type() == QEvent::ShortcutOverride)
            return false;
        if (event->type() == QEvent::KeyPress) {
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                pFrame->ExitHelpMode();
                return true;
            }
            return false;
        }
        // The click picks the subject and goes no further; menus choose theirs through the item.
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && qobject_cast<QMenu*>(w))
            return false;
        const DWORD context = pFrame->HelpContextAt(w);
        pFrame->ExitHelpMode();
        if (CWinApp* pApp = AfxGetApp())
            pApp->WinHelp(context, 0x0001);
        return true;
    }
};

} // namespace
} // namespace afx::detail

// Declared here rather than in the frame's header: only the filter asks it.
namespace afx::detail {
namespace {

bool ApplicationFilter::frameHasAccelerator(CFrameWnd* pFrame, QKeyEvent* key)
{
    return FrameImpl::AcceleratorOf(pFrame, key) != 0;
}

CFrameWnd* ApplicationFilter::helpModeFrame()
{
    CWinApp* pApp = AfxGetApp();
    CWnd* pMain = pApp ? pApp->m_pMainWnd : nullptr;
    if (pMain && pMain->IsKindOf(RUNTIME_CLASS(CFrameWnd)) && static_cast<CFrameWnd*>(pMain)->IsInHelpMode())
        return static_cast<CFrameWnd*>(pMain);
    return nullptr;
}

} // namespace

void EnsureApplicationFilter()
{
    static ApplicationFilter* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new ApplicationFilter(qApp);
    qApp->installEventFilter(filter);
}

bool TakeIdlePending()
{
    const bool pending = s_idlePending;
    s_idlePending = false;
    return pending;
}

void SetIdlePending()
{
    s_idlePending = true;
    scheduleIdle();
}

} // namespace afx::detail
