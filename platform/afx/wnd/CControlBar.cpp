#include "afx/wnd/CControlBar.h"

#include "afx/wnd/CFrameWnd.h"

#include <QToolBar>

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

void CControlBar::SetBarStyle(DWORD dwStyle)
{
    m_dwBarStyle = dwStyle;
}

void CControlBar::EnableDocking(DWORD dwDockStyle)
{
    m_dwDockStyle = dwDockStyle;
    auto* tb = qobject_cast<QToolBar*>(GetWidget());
    if (!tb)
        return;
    Qt::ToolBarAreas areas;
    if (dwDockStyle & CBRS_ALIGN_TOP)
        areas |= Qt::TopToolBarArea;
    if (dwDockStyle & CBRS_ALIGN_BOTTOM)
        areas |= Qt::BottomToolBarArea;
    if (dwDockStyle & CBRS_ALIGN_LEFT)
        areas |= Qt::LeftToolBarArea;
    if (dwDockStyle & CBRS_ALIGN_RIGHT)
        areas |= Qt::RightToolBarArea;
    tb->setAllowedAreas(areas);
    tb->setMovable(areas != Qt::ToolBarAreas());
    tb->setFloatable(true);
}

BOOL CControlBar::IsFloating() const
{
    auto* tb = qobject_cast<QToolBar*>(GetWidget());
    return tb && tb->isFloating();
}

CFrameWnd* CControlBar::GetDockingFrame() const
{
    return GetParentFrame();
}
