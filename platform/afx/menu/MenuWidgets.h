#pragma once

// Inside the library only: the Qt side of menus. A menu is a QMenu, or a frame's QMenuBar; its
// items are its actions, a submenu's item being the submenu's own menu action. A submenu is the
// child of the menu that holds it, so that it goes with that menu.

#include "resdata/ResourceData.h"
#include "win/WinUser.h"

#include <QString>

#include <functional>

class CFrameWnd;
class CMenu;
class CWnd;
class QAction;
class QMenu;
class QWidget;

namespace afx::detail {

// The handle of a menu widget, given on first ask and kept until the widget goes.
HMENU HandleOfMenu(QWidget* menu);
// The menu widget behind a handle; null for a handle that names no menu (any more).
QWidget* MenuOfHandle(HMENU hMenu);
// The object FromHandle gives when no CMenu is attached: the library's, until the menu goes.
CMenu* TemporaryMenu(HMENU hMenu);
// The CMenu attached to a handle, or null; Attach and Detach keep this.
CMenu* AttachedMenu(HMENU hMenu);
void SetAttachedMenu(HMENU hMenu, CMenu* pMenu);

// A popup of the library's: it tells its owner window (WM_INITMENUPOPUP) before it opens, and
// while a popup is being tracked, each highlighted item's prompt goes to the owner's status bar.
QMenu* NewPopupMenu(QWidget* parent);
// Puts the popups and items of a menu resource at the end of menu.
void AppendResourceItems(QWidget* menu, const afx::res::MenuItem* items, unsigned count);

// Every popup below menu, depth first, submenus after the menu that holds them.
void ForEachPopup(QWidget* menu, const std::function<void(QMenu*)>& visit);

// An item, found by its place or (MF_BYCOMMAND) by its command in menu or any submenu below it.
struct MenuItemRef {
    QWidget* menu = nullptr; // the menu that holds the item
    QAction* action = nullptr;
    int position = -1;
};
MenuItemRef FindMenuItem(QWidget* menu, UINT nPosition, UINT nFlags);
// A new item made as AppendMenu's flags say, not yet in any menu; null when nIDNewItem names no
// popup that MF_POPUP asks for.
QAction* NewMenuItem(QWidget* menu, UINT nFlags, UINT_PTR nIDNewItem, const QString& text);
// Takes the item out of its menu; a submenu it opened is destroyed unless keepSubMenu.
void DropMenuItem(const MenuItemRef& item, bool keepSubMenu);
// MF_ENABLED or MF_GRAYED | MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_POPUP, as the item stands.
UINT MenuItemState(const QAction* action);

// The text of an item as the window shows it: the resource's "&Add\tCtrl+A" stands as it is.
QString MenuText(const char* text);

// The popup tracked now, its owner and TrackPopupMenu's flags; null root when none.
struct PopupTracking {
    QMenu* root = nullptr;
    HWND owner = nullptr;
    UINT flags = 0;
    bool rootAnnounced = false; // the owner has heard of the root's opening already
};
PopupTracking& CurrentTracking();
// The window that hears of a popup: the one tracking it, else the frame whose menu bar holds it.
CWnd* OwnerOfMenu(QMenu* menu);
// The owner if it is a frame, else the frame it is in.
CFrameWnd* FrameOfOwner(CWnd* owner);

} // namespace afx::detail
