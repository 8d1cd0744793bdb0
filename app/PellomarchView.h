#pragma once

#include "afx/Afx.h"

class CPellomarchDoc;

// The document template's view class. The frame builds its own panes, so no instance is made;
// the class exists for the template to name.
class CPellomarchView : public CView {
protected:
    CPellomarchView();
    DECLARE_DYNCREATE(CPellomarchView)

public:
    CPellomarchDoc* GetDocument();
    ~CPellomarchView() override;
#ifdef _DEBUG
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;
#endif

protected:
    void OnDraw(CDC* pDC) override;
    DECLARE_MESSAGE_MAP()
};
