#include "afx/menu/CMenu.h"

#include "afx/menu/MenuWidgets.h"
#include "afx/wnd/CFrameWnd.h"
#include "afx/wnd/FrameImpl.h"
#include "afx/wnd/WndBridge.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

IMPLEMENT_DYNCREATE(CMenu, CObject)

using namespace afx::detail;

namespace {

constexpr UINT NoItem = 0xFFFFFFFF;

// Without TPM_RIGHTBUTTON only the left button chooses an item.
class LeftButtonOnly : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return event->type() == QEvent::MouseButtonRelease && qobject_cast<QMenu*>(watched)
            && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
    }
};

// The point at which QMenu::exec puts the menu's top left corner, for the TPM_ alignment.
QPoint placeOf(QMenu* menu, UINT nFlags, int x, int y)
{
    const QSize size = menu->sizeHint();
    QPoint at(x, y);
    if (nFlags & TPM_RIGHTALIGN)
        at.rx() -= size.width();
    else if (nFlags & TPM_CENTERALIGN)
        at.rx() -= size.width() / 2;
    if (nFlags & TPM_BOTTOMALIGN)
        at.ry() -= size.height();
    else if (nFlags & TPM_VCENTERALIGN)
        at.ry() -= size.height() / 2;
    return at;
}

} // namespace

CMenu::CMenu() = default;

CMenu::~CMenu()
{
    if (m_hMenu)
        DestroyMenu();
}

CMenu* CMenu::FromHandle(HMENU hMenu)
{
    if (CMenu* attached = AttachedMenu(hMenu))
        return attached;
    return TemporaryMenu(hMenu);
}

BOOL CMenu::Attach(HMENU hNewMenu)
{
    if (m_hMenu || !MenuOfHandle(hNewMenu) || AttachedMenu(hNewMenu))
        return FALSE;
    m_hMenu = hNewMenu;
    SetAttachedMenu(hNewMenu, this);
    return TRUE;
}

HMENU CMenu::Detach()
{
    const HMENU hMenu = m_hMenu;
    if (hMenu && AttachedMenu(hMenu) == this)
        SetAttachedMenu(hMenu, nullptr);
    m_hMenu = nullptr;
    return hMenu;
}

BOOL CMenu::CreateMenu()
{
    return CreatePopupMenu();
}

BOOL CMenu::CreatePopupMenu()
{
    if (m_hMenu)
        return FALSE;
    return Attach(HandleOfMenu(NewPopupMenu(nullptr)));
}

BOOL CMenu::LoadMenu(UINT nIDResource)
{
    const afx::res::Menu* menu = afx::res::FindMenu(nIDResource);
    if (m_hMenu || !menu)
        return FALSE;
    QMenu* popup = NewPopupMenu(nullptr);
    AppendResourceItems(popup, menu->items, menu->count);
    return Attach(HandleOfMenu(popup));
}

BOOL CMenu::DestroyMenu()
{
    QWidget* menu = MenuOfHandle(m_hMenu);
    Detach();
    // A frame's menu bar is its window's; only a popup goes.
    auto* popup = qobject_cast<QMenu*>(menu);
    if (!popup)
        return FALSE;
    if (QWidget* holder = popup->parentWidget())
        holder->removeAction(popup->menuAction());
    if (QtCallbackScope::active())
        popup->deleteLater();
    else
        delete popup;
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    return InsertMenu(NoItem, nFlags | MF_BYPOSITION, nIDNewItem, lpszNewItem);
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    QWidget* menu = MenuOfHandle(m_hMenu);
    if (!menu)
        return FALSE;
    // Before the item named, in the menu that holds it; past the end (or -1) appends.
    QWidget* into = menu;
    QAction* before = nullptr;
    if (!(nFlags & MF_BYPOSITION) || nPosition != NoItem) {
        const MenuItemRef at = FindMenuItem(menu, nPosition, nFlags);
        if (!at.action && !(nFlags & MF_BYPOSITION))
            return FALSE;
        if (at.action) {
            into = at.menu;
            before = at.action;
        }
    }
    QAction* item = NewMenuItem(into, nFlags, nIDNewItem, MenuText(lpszNewItem));
    if (!item)
        return FALSE;
    into->insertAction(before, item);
    return TRUE;
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    const MenuItemRef at = FindMenuItem(MenuOfHandle(m_hMenu), nPosition, nFlags);
    if (!at.action)
        return FALSE;
    const QString text = MenuText(lpszNewItem);
    const bool plainNow = !at.action->isSeparator() && !at.action->menu();
    if (plainNow && !(nFlags & (MF_POPUP | MF_SEPARATOR))) {
        // The same item with a new text and command, so that what refers to it stays valid.
        at.action->setText(text);
        SetCommandOf(at.action, static_cast<UINT>(nIDNewItem));
        at.action->setEnabled(!(nFlags & (MF_GRAYED | MF_DISABLED)));
        at.action->setCheckable((nFlags & MF_CHECKED) != 0);
        at.action->setChecked((nFlags & MF_CHECKED) != 0);
        return TRUE;
    }
    QAction* item = NewMenuItem(at.menu, nFlags, nIDNewItem, text);
    if (!item)
        return FALSE;
    at.menu->insertAction(at.action, item);
    DropMenuItem(at, false);
    return TRUE;
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags)
{
    const MenuItemRef at = FindMenuItem(MenuOfHandle(m_hMenu), nPosition, nFlags);
    DropMenuItem(at, false);
    return at.action != nullptr;
}

BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags)
{
    const MenuItemRef at = FindMenuItem(MenuOfHandle(m_hMenu), nPosition, nFlags);
    DropMenuItem(at, true);
    return at.action != nullptr;
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck)
{
    const MenuItemRef at = FindMenuItem(MenuOfHandle(m_hMenu), nIDCheckItem, nCheck);
    if (!at.action)
        return NoItem;
    const UINT before = at.action->isChecked() ? MF_CHECKED : MF_UNCHECKED;
    at.action->setCheckable((nCheck & MF_CHECKED) != 0);
    at.action->setChecked((nCheck & MF_CHECKED) != 0);
    return before;
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable)
{
    const MenuItemRef at = FindMenuItem(MenuOfHandle(m_hMenu), nIDEnableItem, nEnable);
    if (!at.action)
        return NoItem;
    const UINT before = at.action->isEnabled() ? MF_ENABLED : MF_GRAYED | MF_DISABLED;
    at.action->setEnabled(!(nEnable & (MF_GRAYED | MF_DISABLED)));
    return before;
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const
{
    const MenuItemRef at = FindMenuItem(MenuOfHandle(m_hMenu), nID, nFlags);
    return at.action ? MenuItemState(at.action) : NoItem;
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const
{
    const MenuItemRef at = FindMenuItem(MenuOfHandle(m_hMenu), nIDItem, nFlags);
    rString = at.action && !at.action->isSeparator() ? CString(at.action->text().toUtf8().toStdString()) : CString();
    return rString.GetLength();
}

int CMenu::GetMenuItemCount() const
{
    QWidget* menu = MenuOfHandle(m_hMenu);
    return menu ? static_cast<int>(menu->actions().size()) : -1;
}

UINT CMenu::GetMenuItemID(int nPos) const
{
    const MenuItemRef at = FindMenuItem(MenuOfHandle(m_hMenu), static_cast<UINT>(nPos), MF_BYPOSITION);
    if (!at.action || at.action->menu())
        return NoItem;
    return at.action->isSeparator() ? 0 : CommandOf(at.action);
}

CMenu* CMenu::GetSubMenu(int nPos) const
{
    const MenuItemRef at = FindMenuItem(MenuOfHandle(m_hMenu), static_cast<UINT>(nPos), MF_BYPOSITION);
    return at.action && at.action->menu() ? FromHandle(HandleOfMenu(at.action->menu())) : nullptr;
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT)
{
    auto* menu = qobject_cast<QMenu*>(MenuOfHandle(m_hMenu));
    PopupTracking& tracking = CurrentTracking();
    if (!menu || !pWnd || !pWnd->m_hWnd || tracking.root)
        return FALSE;
    const HWND hOwner = pWnd->m_hWnd;
    const bool notify = !(nFlags & TPM_NONOTIFY);
    // The owner brings the items up to date before the menu is measured for its place.
    if (notify)
        pWnd->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(m_hMenu), MAKELPARAM(0, FALSE));
    if (!CWnd::FromHandlePermanent(hOwner) || !MenuOfHandle(m_hMenu))
        return FALSE;
    const QPoint at = placeOf(menu, nFlags, x, y);

    tracking = {menu, hOwner, nFlags, notify};
    LeftButtonOnly leftOnly;
    if (!(nFlags & TPM_RIGHTBUTTON))
        qApp->installEventFilter(&leftOnly);
    const QPointer<QAction> chosen = menu->exec(at);
    qApp->removeEventFilter(&leftOnly);
    tracking = {};

    CWnd* pOwner = CWnd::FromHandlePermanent(hOwner);
    if (notify) {
        if (CFrameWnd* frame = FrameOfOwner(pOwner))
            frame->SetMessageText(frame->IsInHelpMode() ? AFX_IDS_HELPMODEMESSAGE : AFX_IDS_IDLEMESSAGE);
    }
    const UINT nID = chosen && !chosen->isSeparator() && !chosen->menu() ? CommandOf(chosen) : 0;
    if (nFlags & TPM_RETURNCMD)
        return static_cast<BOOL>(nID);
    // As the system does, the command comes once the menu is gone and TrackPopupMenu has returned.
    if (nID && pOwner)
        pOwner->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(nID), 0), 0);
    return TRUE;
}
