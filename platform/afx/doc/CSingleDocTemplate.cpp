#include "afx/doc/CSingleDocTemplate.h"

#include "afx/app/CWinApp.h"
#include "afx/dialogs/AfxMessageBox.h"
#include "afx/doc/CDocument.h"
#include "afx/doc/DocPrompts.h"
#include "afx/wnd/CFrameWnd.h"
#include "afx/wnd/CView.h"

IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                       CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass)
{
}

CSingleDocTemplate::~CSingleDocTemplate()
{
    if (m_pOnlyDoc)
        m_pOnlyDoc->OnCloseDocument();
}

POSITION CSingleDocTemplate::GetFirstDocPosition() const
{
    return m_pOnlyDoc ? reinterpret_cast<POSITION>(std::uintptr_t{1}) : nullptr;
}

CDocument* CSingleDocTemplate::GetNextDoc(POSITION& rPos) const
{
    CDocument* pDoc = rPos ? m_pOnlyDoc : nullptr;
    rPos = nullptr;
    return pDoc;
}

void CSingleDocTemplate::AddDocument(CDocument* pDoc)
{
    CDocTemplate::AddDocument(pDoc);
    m_pOnlyDoc = pDoc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* pDoc)
{
    CDocTemplate::RemoveDocument(pDoc);
    if (m_pOnlyDoc == pDoc)
        m_pOnlyDoc = nullptr;
}

namespace {

CFrameWnd* frameOf(CDocument* pDoc)
{
    POSITION pos = pDoc->GetFirstViewPosition();
    CView* pView = pos ? pDoc->GetNextView(pos) : nullptr;
    return pView ? pView->GetParentFrame() : nullptr;
}

// A new document and frame that did not come to life: the frame goes, and the document with it
// (through its last view leaving, or here when it never had a view).
void discard(CDocument* pDoc, CFrameWnd* pFrame)
{
    const bool hasViews = pDoc->GetFirstViewPosition() != nullptr;
    pFrame->DestroyWindow();
    if (!hasViews)
        delete pDoc;
}

} // namespace

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible)
{
    CDocument* pDocument = m_pOnlyDoc;
    CFrameWnd* pFrame = nullptr;
    BOOL bCreated = FALSE;
    if (pDocument) {
        if (!pDocument->SaveModified())
            return nullptr;
        pFrame = frameOf(pDocument);
    } else {
        pDocument = CreateNewDocument();
        if (!pDocument) {
            AfxMessageBox(afx::detail::kFailedToCreateDoc);
            return nullptr;
        }
        bCreated = TRUE;
    }

    if (!pFrame) {
        const BOOL bAutoDelete = pDocument->m_bAutoDelete;
        pDocument->m_bAutoDelete = FALSE; // a frame that fails must not take the document along yet
        pFrame = CreateNewFrame(pDocument, nullptr);
        pDocument->m_bAutoDelete = bAutoDelete;
        if (!pFrame) {
            AfxMessageBox(afx::detail::kFailedToCreateDoc);
            if (bCreated)
                delete pDocument;
            return nullptr;
        }
    }

    if (!lpszPathName) {
        SetDefaultTitle(pDocument);
        if (!bMakeVisible)
            pDocument->m_bEmbedded = TRUE;
        if (!pDocument->OnNewDocument()) {
            TRACE("CDocument::OnNewDocument returned FALSE.\n");
            if (bCreated)
                discard(pDocument, pFrame);
            return nullptr;
        }
    } else {
        if (!pDocument->OnOpenDocument(lpszPathName)) {
            TRACE("CDocument::OnOpenDocument returned FALSE.\n");
            if (bCreated)
                discard(pDocument, pFrame);
            return nullptr;
        }
        pDocument->SetPathName(lpszPathName);
    }

    CWinApp* pApp = AfxGetApp();
    if (bCreated && pApp && !pApp->m_pMainWnd)
        pApp->m_pMainWnd = pFrame;
    InitialUpdateFrame(pFrame, pDocument, bMakeVisible);
    return pDocument;
}

void CSingleDocTemplate::SetDefaultTitle(CDocument* pDocument)
{
    CString title;
    if (!GetDocString(title, docName) || title.IsEmpty())
        title = "Untitled";
    pDocument->SetTitle(title);
}
