#pragma once

#include "afx/Afx.h"

// The category tree: three root items whose texts name the categories, announced to the other
// views through the document whenever the selection changes.
class CPTree : public CTreeView {
protected:
    CPTree();
    DECLARE_DYNCREATE(CPTree)

public:
    int InsertCategories();
    BOOL InsertCategory(const CString& name);
    BOOL AddPlaceholderChild(HTREEITEM hItem, const CString& path);
    // The categories after the first three, one for each other place of the machine shown, made
    // to match it: inserted after "Temp" in order, those it no longer has removed (PTreePlaces.cpp).
    // Returns how many it shows.
    int InsertPlaceCategories();
    // The same for the tree among the document's views, after a change that may have filled or
    // emptied a place.
    static void UpdatePlaceCategories(CDocument* pDoc);

    ~CPTree() override;
#ifdef _DEBUG
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;
#endif

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnDraw(CDC* pDC) override;

public:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSelchanged(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()
};
