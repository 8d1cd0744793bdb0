#pragma once

#include "afx/Afx.h"

// The document's dispatch interface, which automation clients receive; distinct from the
// document's class identifier.
extern const IID IID_IPellom;

// The document joins the two panes: it keeps no data, only its views, through which the tree
// announces categories to the list and the frame hands commands to the inactive view.
class CPellomarchDoc : public CDocument {
protected:
    CPellomarchDoc();
    DECLARE_DYNCREATE(CPellomarchDoc)

public:
    ~CPellomarchDoc() override;
    void Serialize(CArchive& ar) override;
#ifdef _DEBUG
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;
#endif
    BOOL OnNewDocument() override;

    // Offers the command to every view but pViewExcept (which may be null), in view order; the
    // first view that takes it ends the search.
    virtual BOOL RouteCmdToAllViews(CView* pViewExcept, UINT nID, int nCode, void* pExtra,
                                    AFX_CMDHANDLERINFO* pHandlerInfo);

protected:
    DECLARE_MESSAGE_MAP()
    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()
};
