#include "afx/controls/CTreeView.h"

#include "afx/controls/TreeControl.h"

IMPLEMENT_DYNCREATE(CTreeView, CCtrlView)

CTreeView::CTreeView()
    : CCtrlView("SysTreeView32", AFX_WS_DEFAULT_VIEW)
{
    m_treeCtrl.m_pViewWnd = this;
}

CTreeView::~CTreeView() = default;

CTreeCtrl& CTreeView::GetTreeCtrl() const
{
    return m_treeCtrl;
}

QWidget* CTreeView::CreateWidget(const CREATESTRUCT& cs, QWidget* pParentWidget)
{
    return afx::detail::CreateTreeWidget(cs, pParentWidget);
}
