#include "afx/menu/MenuWidgets.h"

#include "afx/menu/MenuItemAccessible.h"
#include "afx/afxres.h"
#include "afx/wnd/CFrameWnd.h"
#include "afx/wnd/FrameImpl.h"
#include "afx/wnd/WndBridge.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace afx::detail {
namespace {

bool isTracked(const QWidget* menu)
{
    const PopupTracking& tracking = CurrentTracking();
    for (const QWidget* w = menu; tracking.root && w; w = w->parentWidget()) {
        if (w == tracking.root)
            return true;
    }
    return false;
}

// The place of a submenu's item in the menu that holds it; 0 for a popup on its own.
int positionInParent(QMenu* menu)
{
    QWidget* parent = menu->parentWidget();
    return parent ? std::max<int>(0, static_cast<int>(parent->actions().indexOf(menu->menuAction()))) : 0;
}

void announceOpening(QMenu* menu)
{
    QtCallbackScope scope;
    PopupTracking& tracking = CurrentTracking();
    if (menu == tracking.root && tracking.rootAnnounced) {
        tracking.rootAnnounced = false; // TrackPopupMenu told the owner before placing the menu
        return;
    }
    if (isTracked(menu) && (tracking.flags & TPM_NONOTIFY))
        return;
    if (CWnd* owner = OwnerOfMenu(menu)) {
        owner->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(HandleOfMenu(menu)),
                           MAKELPARAM(static_cast<WORD>(positionInParent(menu)), FALSE));
    }
}

// The menu bar's items reach the status bar as Qt's prompts do; a tracked popup is nobody's
// child, so its prompts are shown here, from the frame's strings as for any other item.
void showTrackedPrompt(QMenu* menu, QAction* action)
{
    QtCallbackScope scope;
    const PopupTracking& tracking = CurrentTracking();
    if (!isTracked(menu) || (tracking.flags & TPM_NONOTIFY))
        return;
    CFrameWnd* frame = FrameOfOwner(CWnd::FromHandlePermanent(tracking.owner));
    if (!frame)
        return;
    const UINT nID = action->isSeparator() || action->menu() ? 0 : CommandOf(action);
    frame->SetMessageText(nID ? nID : static_cast<UINT>(AFX_IDS_IDLEMESSAGE));
}

} // namespace

PopupTracking& CurrentTracking()
{
    static PopupTracking tracking;
    return tracking;
}

CFrameWnd* FrameOfOwner(CWnd* owner)
{
    if (!owner)
        return nullptr;
    if (owner->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
        return static_cast<CFrameWnd*>(owner);
    return owner->GetParentFrame();
}

CWnd* OwnerOfMenu(QMenu* menu)
{
    const PopupTracking& tracking = CurrentTracking();
    if (isTracked(menu))
        return CWnd::FromHandlePermanent(tracking.owner);
    for (QWidget* w = menu; w; w = w->parentWidget()) {
        if (auto* bar = qobject_cast<QMenuBar*>(w))
            return WindowOfWidget(bar);
    }
    return nullptr;
}

QMenu* NewPopupMenu(QWidget* parent)
{
    EnsureMenuItemNames();
    auto* menu = new QMenu(parent);
    HandleOfMenu(menu);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { announceOpening(menu); });
    QObject::connect(menu, &QMenu::hovered, menu, [menu](QAction* action) { showTrackedPrompt(menu, action); });
    return menu;
}

} // namespace afx::detail
