#pragma once

// A view whose window is a control of the system's (a tree, a list): the control paints itself
// and the view's message map receives the notifications the control reflects to itself.

#include "afx/CString.h"
#include "afx/wnd/CView.h"

class CCtrlView : public CView {
    DECLARE_DYNAMIC(CCtrlView)
public:
    CCtrlView(LPCTSTR lpszClass, DWORD dwStyle);
    ~CCtrlView() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnDraw(CDC* pDC) override;

    void OnPaint();

    DECLARE_MESSAGE_MAP()

protected:
    CString m_strClass;
    DWORD m_dwDefaultStyle;
};
