// The template's view class.

#include "app/PellomarchView.h"

#include "app/PellomarchDoc.h"

IMPLEMENT_DYNCREATE(CPellomarchView, CView)

BEGIN_MESSAGE_MAP(CPellomarchView, CView)
END_MESSAGE_MAP()

CPellomarchView::CPellomarchView() = default;

CPellomarchView::~CPellomarchView() = default;

CPellomarchDoc* CPellomarchView::GetDocument()
{
    return static_cast<CPellomarchDoc*>(m_pDocument);
}

void CPellomarchView::OnDraw(CDC* /*pDC*/)
{
}

#ifdef _DEBUG
void CPellomarchView::AssertValid() const
{
    CView::AssertValid();
}

void CPellomarchView::Dump(CDumpContext& dc) const
{
    CView::Dump(dc);
}
#endif
