#pragma once

// A row of buttons loaded from a toolbar resource and its bitmap: one image per button, in
// order, with separators in the slots that have no command. A button's tooltip is the second
// part of its command's string, the status-bar prompt the first.

#include "afx/afxres.h"
#include "afx/wnd/CControlBar.h"

#include <memory>

namespace afx::detail {
class ToolBarImpl;
}

class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    CToolBar();
    ~CToolBar() override;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT nID = AFX_IDW_TOOLBAR);
    BOOL LoadToolBar(UINT nIDResource);
    void SetBarStyle(DWORD dwStyle) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

    int GetCount() const;
    UINT GetItemID(int nIndex) const; // ID_SEPARATOR for separators
    BOOL IsButtonEnabled(int nIndex) const;

protected:
    QWidget* CreateWidget(const CREATESTRUCT& cs, QWidget* pParentWidget) override;

private:
    std::unique_ptr<afx::detail::ToolBarImpl> m_impl;
};
