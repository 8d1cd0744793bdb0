#pragma once

// A view that is a tree control: GetTreeCtrl() reaches the control that is the view's window.

#include "afx/controls/CCtrlView.h"
#include "afx/controls/CTreeCtrl.h"

class CTreeView : public CCtrlView {
    DECLARE_DYNCREATE(CTreeView)
public:
    CTreeView();
    ~CTreeView() override;

    CTreeCtrl& GetTreeCtrl() const;

protected:
    QWidget* CreateWidget(const CREATESTRUCT& cs, QWidget* pParentWidget) override;

private:
    // Stands for this view's window as a CTreeCtrl; it has no window of its own.
    mutable CTreeCtrl m_treeCtrl;
};
