#include "afx/controls/CListView.h"

#include "afx/controls/ListControl.h"

IMPLEMENT_DYNCREATE(CListView, CCtrlView)

CListView::CListView()
    : CCtrlView("SysListView32", AFX_WS_DEFAULT_VIEW)
{
    m_listCtrl.m_pViewWnd = this;
}

CListView::~CListView() = default;

CListCtrl& CListView::GetListCtrl() const
{
    return m_listCtrl;
}

QWidget* CListView::CreateWidget(const CREATESTRUCT& cs, QWidget* pParentWidget)
{
    return afx::detail::CreateListWidget(cs, pParentWidget);
}
