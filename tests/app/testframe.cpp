#include "testframe.h"

#include "EventPump.h"

#include "app/PellomarchDoc.h"
#include "list/PList.h"
#include "tree/PTree.h"

#include <stdexcept>

// The list first, then the tree, so that the document's views stand in the main frame's order.
BOOL CTestFrame::CreatePanes(CCreateContext* pContext)
{
    m_pList = static_cast<CPList*>(RUNTIME_CLASS(CPList)->CreateObject());
    if (!m_pList->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, RECT{192, 0, 640, 400}, this, AFX_IDW_PANE_FIRST + 1,
                         pContext))
        return FALSE;
    m_pTree = static_cast<CPTree*>(RUNTIME_CLASS(CPTree)->CreateObject());
    if (!m_pTree->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, RECT{0, 0, 192, 400}, this, AFX_IDW_PANE_FIRST,
                         pContext))
        return FALSE;
    return TRUE;
}

TestWindow::TestWindow(const std::function<void(CPellomarchDoc*)>& beforeFrame)
{
    m_pDoc = static_cast<CPellomarchDoc*>(RUNTIME_CLASS(CPellomarchDoc)->CreateObject());
    m_pDoc->m_bAutoDelete = FALSE; // the test deletes it, after the window
    if (beforeFrame)
        beforeFrame(m_pDoc);
    CCreateContext context;
    context.m_pCurrentDoc = m_pDoc;
    m_pFrame = new CTestFrame;
    if (!m_pFrame->CreateEx(0, nullptr, "Pellomarch", WS_OVERLAPPEDWINDOW, RECT{0, 0, 640, 400}, nullptr, 0)
        || !m_pFrame->CreatePanes(&context))
        throw std::runtime_error("the test window could not be created");
    m_pFrame->ShowWindow(SW_SHOW);
    // The platform's first update of every view.
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    testing_support::pumpEvents();
}

void TestWindow::DestroyFrame()
{
    if (m_pFrame) {
        m_pFrame->DestroyWindow(); // the views delete themselves
        delete m_pFrame;
        m_pFrame = nullptr;
        testing_support::pumpEvents();
    }
}

TestWindow::~TestWindow()
{
    DestroyFrame();
    delete m_pDoc;
}

unsigned SelectNamed(CPList* pList, const char* category, const char* name)
{
    pList->ShowCategory(category);
    CListCtrl& list = pList->GetListCtrl();
    for (int i = 0; i < list.GetItemCount(); ++i)
        if (list.GetItemText(i, 0) == name)
            list.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    return list.GetSelectedCount();
}
