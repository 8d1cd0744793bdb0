#include "afx/wnd/CFrameWnd.h"
#include "afx/wnd/FrameImpl.h"
#include "afx/wnd/WndBridge.h"

#include "afx/app/CWinApp.h"
#include "afx/controls/Notify.h"
#include "afx/menu/MenuWidgets.h"
#include "afx/help/HelpWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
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

// What ends an idle time, as the messages that the system's loop counts: input, a pointer that
// moves or comes and goes, the window's activation. The lock-key indicators follow at idle, so a
// key toggled in another window shows once the pointer or the focus comes back.
bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::WindowDeactivate:
    case QEvent::ApplicationStateChange:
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
        // A modal dialog or an open menu keeps its own keys and clicks, but for F1 on a menu item.
        if (QApplication::activeModalWidget())
            return false;
        if (type == QEvent::KeyPress && QApplication::activePopupWidget())
            return menuItemHelp(watched, static_cast<QKeyEvent*>(event));
        if (type != QEvent::MouseButtonPress && QApplication::activePopupWidget())
            return false;
        // A press reaches the Qt window before the widget under it; the widget's own press is the
        // one that tells what was clicked.
        if (!watched->isWidgetType())
            return false;
        CFrameWnd* pFrame = frameOfWidget(watched);
        if (!pFrame) {
            if (type == QEvent::MouseButtonPress)
                pFrame = helpModeFrame();
            if (!pFrame)
                return type == QEvent::KeyPress && keyboardContextMenu(watched, static_cast<QKeyEvent*>(event));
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
        return pFrame->TranslateAccelerator(key) || keyboardContextMenu(watched, key);
    }

private:
    // Shift+F10 and the Menu key, when no accelerator takes them, ask the focused window for its
    // context menu, as the system's default handling of those keys does.
    static bool keyboardContextMenu(QObject* watched, const QKeyEvent* key)
    {
        const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
        const bool menuKey = key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier;
        if ((!shiftF10 && !menuKey) || key->isAutoRepeat())
            return false;
        CWnd* pWnd = WindowOfWidget(qobject_cast<QWidget*>(watched));
        if (!pWnd)
            return false;
        QtCallbackScope scope;
        SendKeyboardContextMenu(pWnd);
        return true;
    }

    static bool frameHasAccelerator(CFrameWnd* pFrame, QKeyEvent* key);
    static bool menuItemHelp(QObject* watched, QKeyEvent* key);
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
        // The click picks the subject and goes no further. A click on the menu bar opens its menu:
        // the item chosen there gives the subject.
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && (qobject_cast<QMenu*>(w) || qobject_cast<QMenuBar*>(w)))
            return false;
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        const DWORD context = pFrame->HelpContextAt(w, POINT{at.x(), at.y()});
        pFrame->ExitHelpMode();
        if (CWinApp* pApp = AfxGetApp())
            pApp->WinHelp(context, HELP_CONTEXT);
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

// F1 on a highlighted menu item closes the menus and shows that command's topic.
bool ApplicationFilter::menuItemHelp(QObject* watched, QKeyEvent* key)
{
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu || key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
        return false;
    const UINT nID = CommandOf(menu->activeAction());
    // A menu of the menu bar lies below the frame's window; a context menu belongs to the window
    // that tracks it.
    QWidget* owner = menu;
    while (qobject_cast<QMenu*>(owner) && owner->parentWidget())
        owner = owner->parentWidget();
    if (!nID || (!frameOfWidget(owner) && !FrameOfOwner(OwnerOfMenu(menu))))
        return false;
    QtCallbackScope scope;
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    if (CWinApp* pApp = AfxGetApp())
        pApp->WinHelp(HID_BASE_COMMAND + nID, HELP_CONTEXT);
    return true;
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
