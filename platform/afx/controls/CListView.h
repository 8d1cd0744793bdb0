#pragma once

// A view that is a list control: GetListCtrl() reaches the control that is the view's window.

#include "afx/controls/CCtrlView.h"
#include "afx/controls/CListCtrl.h"

class CListView : public CCtrlView {
    DECLARE_DYNCREATE(CListView)
public:
    CListView();
    ~CListView() override;

    CListCtrl& GetListCtrl() const;

protected:
    QWidget* CreateWidget(const CREATESTRUCT& cs, QWidget* pParentWidget) override;

private:
    // Stands for this view's window as a CListCtrl; it has no window of its own.
    mutable CListCtrl m_listCtrl;
};
