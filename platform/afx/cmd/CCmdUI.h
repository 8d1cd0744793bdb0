#pragma once

// One user-interface item (menu item, toolbar button, status pane, accelerator) asked whether its
// command is enabled, checked or has a new text. The update pass offers it to the command routing
// as CN_UPDATE_COMMAND_UI; an item nobody answers for is disabled when no target handles the
// command itself.

#include "win/WinTypes.h"

class CCmdTarget;
class CMenu;
class CWnd;

class CCmdUI {
public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL bOn = TRUE);
    virtual void SetCheck(int nCheck = 1); // 0 unchecked, 1 checked, 2 indeterminate
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(const char* lpszText);

    // Lets the routing go on to the next target after this handler.
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Sends the update request to pTarget; when nobody answers and bDisableIfNoHndler, asks
    // whether any handler of the command exists and disables the item if none does.
    void DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    UINT m_nIndexMax = 0;
    CMenu* m_pMenu = nullptr;
    CMenu* m_pSubMenu = nullptr;
    CWnd* m_pOther = nullptr; // the toolbar or status bar that owns the item

    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;

    // What the pass decided, for items that apply it after the pass (and for tests).
    BOOL m_bEnabled = TRUE;
    int m_nCheck = -1; // -1 while nobody set it
};
