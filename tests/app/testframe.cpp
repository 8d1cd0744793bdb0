#include "testframe.h"

#include "app/PellomarchDoc.h"
#include "list/PList.h"
#include "tree/PTree.h"
#include "testframe_support.h"

#include <stdexcept>

CPList* CTestFrame::List() const
{
    return static_cast<CPList*>(m_wndSplitter.GetPane(0, 1));
}

CPTree* CTestFrame::Tree() const
{
    return static_cast<CPTree*>(m_wndSplitter.GetPane(0, 0));
}

BOOL CTestFrame::OnCreateClient(LPCREATESTRUCT /*lpcs*/, CCreateContext* pContext)
{
    if (!m_wndSplitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST))
        return FALSE;
    if (!m_wndSplitter.CreateView(0, 1, RUNTIME_CLASS(CPList), SIZE{0, 0}, pContext))
        return FALSE;
    if (!m_wndSplitter.CreateView(0, 0, RUNTIME_CLASS(CPTree), SIZE{192, 0}, pContext))
        return FALSE;
    return TRUE;
}

TestWindow::TestWindow(const std::function<void(CPellomarchDoc*)>& beforeFrame)
{
    m_pDoc = static_cast<CPellomarchDoc*>(RUNTIME_CLASS(CPellomarchDoc)->CreateObject());
    m_pDoc->m_bAutoDelete = FALSE; // the test deletes it, after the frame
    if (beforeFrame)
        beforeFrame(m_pDoc);
    CCreateContext context;
    context.m_pCurrentDoc = m_pDoc;
    m_pFrame = new CTestFrame;
    if (!m_pFrame->Create(nullptr, "Pellomarch", WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault, nullptr, nullptr, 0,
                          &context))
        throw std::runtime_error("the test frame could not be created");
    m_pFrame->InitialUpdateFrame(m_pDoc, TRUE);
    testing_support::pumpEvents();
}

void TestWindow::DestroyFrame()
{
    if (m_pFrame) {
        m_pFrame->DestroyWindow(); // PostNcDestroy deletes the frame
        m_pFrame = nullptr;
        testing_support::pumpEvents();
    }
}

TestWindow::~TestWindow()
{
    DestroyFrame();
    delete m_pDoc;
}
