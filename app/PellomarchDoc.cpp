// The document.

#include "app/PellomarchDoc.h"

IMPLEMENT_DYNCREATE(CPellomarchDoc, CDocument)

BEGIN_MESSAGE_MAP(CPellomarchDoc, CDocument)
END_MESSAGE_MAP()

BEGIN_DISPATCH_MAP(CPellomarchDoc, CDocument)
END_DISPATCH_MAP()

// {6C0E3F52-8A4D-4B7E-9C21-5D3A7F10B9E4}
const IID IID_IPellom = {0x6c0e3f52, 0x8a4d, 0x4b7e, {0x9c, 0x21, 0x5d, 0x3a, 0x7f, 0x10, 0xb9, 0xe4}};

BEGIN_INTERFACE_MAP(CPellomarchDoc, CDocument)
    INTERFACE_PART(CPellomarchDoc, IID_IPellom, Dispatch)
END_INTERFACE_MAP()

CPellomarchDoc::CPellomarchDoc()
{
    EnableAutomation();
    AfxOleLockApp();
}

CPellomarchDoc::~CPellomarchDoc()
{
    AfxOleUnlockApp();
}

BOOL CPellomarchDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return FALSE;
    return TRUE;
}

void CPellomarchDoc::Serialize(CArchive& ar)
{
    // The document keeps no data: nothing is written and nothing is read.
    if (ar.IsStoring()) {
    } else {
    }
}

BOOL CPellomarchDoc::RouteCmdToAllViews(CView* pViewExcept, UINT nID, int nCode, void* pExtra,
                                        AFX_CMDHANDLERINFO* pHandlerInfo)
{
    POSITION pos = GetFirstViewPosition();
    while (pos != NULL) {
        CView* pView = GetNextView(pos);
        if (pView != pViewExcept && pView->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    }
    return FALSE;
}

#ifdef _DEBUG
void CPellomarchDoc::AssertValid() const
{
    CDocument::AssertValid();
}

void CPellomarchDoc::Dump(CDumpContext& dc) const
{
    CDocument::Dump(dc);
}
#endif
