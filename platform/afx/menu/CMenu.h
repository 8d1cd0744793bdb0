#pragma once

// A menu behind an HMENU: the frame's menu bar, one of its popups, or a popup the program makes
// (CreatePopupMenu, LoadMenu) to show where it likes (TrackPopupMenu). Items are named by their
// command (MF_BYCOMMAND, also found in submenus) or by their place (MF_BYPOSITION). A CMenu that
// holds a menu destroys it when it goes, unless the menu was detached first: a popup handed to
// another menu with MF_POPUP belongs to that menu from then on and goes with it.

#include "afx/CString.h"
#include "afx/object/CObject.h"
#include "win/WinUser.h"

class CWnd;

class CMenu : public CObject {
    DECLARE_DYNCREATE(CMenu)
public:
    CMenu();
    ~CMenu() override;

    HMENU m_hMenu = nullptr;
    HMENU GetSafeHmenu() const { return m_hMenu; }
    operator HMENU() const { return m_hMenu; }

    // The permanent object attached to hMenu, else one the library keeps until the menu goes;
    // null for a handle that names no menu.
    static CMenu* FromHandle(HMENU hMenu);
    BOOL Attach(HMENU hNewMenu);
    HMENU Detach();

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    // The menu resource's popups become this menu's submenus, as GetSubMenu gives them.
    BOOL LoadMenu(UINT nIDResource);
    BOOL DestroyMenu();

    // nIDNewItem is the command, or with MF_POPUP the HMENU of the submenu. nPosition -1 with
    // MF_BYPOSITION appends.
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    // A submenu that the item opened is destroyed with it.
    BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    BOOL DeleteMenu(UINT nPosition, UINT nFlags);
    // As DeleteMenu, but a submenu survives, still named by its handle.
    BOOL RemoveMenu(UINT nPosition, UINT nFlags);

    // The previous state (MF_CHECKED or MF_UNCHECKED, MF_ENABLED or MF_GRAYED | MF_DISABLED),
    // or 0xFFFFFFFF when there is no such item.
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    UINT GetMenuState(UINT nID, UINT nFlags) const;
    int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;

    int GetMenuItemCount() const;
    // The command of the item at nPos: 0 for a separator, 0xFFFFFFFF for a submenu or no item.
    UINT GetMenuItemID(int nPos) const;
    CMenu* GetSubMenu(int nPos) const;

    // Shows the popup at (x, y) on the screen until an item is chosen or the menu is dismissed.
    // Before it opens, pWnd receives WM_INITMENUPOPUP (a frame runs the update pass over the
    // items); the chosen command is then posted to pWnd as WM_COMMAND. Pass the frame as pWnd for
    // the routing to the active view, its document, the frame and the application. With
    // TPM_RETURNCMD the command is returned instead (0 when none) and nothing is posted.
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = nullptr);
};
