#include "ListWindow.h"

#include "app/PellomarchDoc.h"
#include "list/PList.h"

#include <QAbstractScrollArea>

#include <stdexcept>

namespace bench_support {

ListWindow::ListWindow()
{
    m_pDoc = static_cast<CPellomarchDoc*>(RUNTIME_CLASS(CPellomarchDoc)->CreateObject());
    m_pDoc->m_bAutoDelete = FALSE;
    CCreateContext context;
    context.m_pCurrentDoc = m_pDoc;
    m_pFrame = new CWnd;
    m_pList = static_cast<CPList*>(RUNTIME_CLASS(CPList)->CreateObject());
    if (!m_pFrame->CreateEx(0, nullptr, "Pellomarch", WS_OVERLAPPEDWINDOW, RECT{0, 0, 640, 400}, nullptr, 0)
        || !m_pList->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, RECT{0, 0, 640, 400}, m_pFrame, AFX_IDW_PANE_FIRST,
                            &context))
        throw std::runtime_error("no window");
    m_pFrame->ShowWindow(SW_SHOW);
}

ListWindow::~ListWindow()
{
    m_pFrame->DestroyWindow();
    delete m_pFrame;
    delete m_pDoc;
}

bool ListWindow::PaintList() const
{
    QWidget* widget = m_pList->GetWidget();
    auto* view = qobject_cast<QAbstractScrollArea*>(widget);
    if (!view && widget)
        view = widget->findChild<QAbstractScrollArea*>();
    if (!view)
        return false;
    view->viewport()->repaint();
    return true;
}

} // namespace bench_support
