#pragma once

// The status bar: a message area (pane 0, ID_SEPARATOR) and indicator panes such as CAP, NUM
// and SCRL, whose texts are the strings of their identifiers and show while their key is on.

#include "afx/afxres.h"
#include "afx/wnd/CControlBar.h"

#include <memory>

namespace afx::detail {
class StatusBarImpl;
}

// A pane's style: no sunken border, raised, or taking the room the others leave (as the message
// area does).
inline constexpr UINT SBPS_NORMAL = 0x0000;
inline constexpr UINT SBPS_NOBORDERS = 0x0100;
inline constexpr UINT SBPS_POPOUT = 0x0200;
inline constexpr UINT SBPS_STRETCH = 0x08000000;

class CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
public:
    CStatusBar();
    ~CStatusBar() override;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT nID = AFX_IDW_STATUS_BAR);
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

    int GetCount() const;
    UINT GetItemID(int nIndex) const;
    BOOL SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate = TRUE);
    CString GetPaneText(int nIndex) const;
    // cxWidth is the pane's width in pixels, borders left out; a stretching pane's is the least
    // it gets.
    void SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth);
    void GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const;

protected:
    QWidget* CreateWidget(const CREATESTRUCT& cs, QWidget* pParentWidget) override;

private:
    std::unique_ptr<afx::detail::StatusBarImpl> m_impl;
};
