#pragma once

// A bar at an edge of a frame: the toolbar or the status bar. Its CBRS_ style says where it docks
// and what it shows (tooltips, prompts in the status bar while the pointer rests on a button).

#include "afx/wnd/CWnd.h"
#include "afx/wnd/FrameStyles.h"

class CFrameWnd;

class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    ~CControlBar() override = default;

    DWORD GetBarStyle() const { return m_dwBarStyle; }
    virtual void SetBarStyle(DWORD dwStyle);
    void EnableDocking(DWORD dwDockStyle);
    DWORD GetDockStyle() const { return m_dwDockStyle; }
    BOOL IsFloating() const;
    CFrameWnd* GetDockingFrame() const;

    // The update pass of the bar's items, with the frame as the target of their commands.
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) = 0;

protected:
    CControlBar() = default;

    DWORD m_dwBarStyle = 0;
    DWORD m_dwDockStyle = 0;
};
