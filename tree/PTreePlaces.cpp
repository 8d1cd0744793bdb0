// The categories after the first three: a root item for each other place of the machine shown,
// and "Disabled" (see list/PlaceCategories.h). They are inserted and announced as the first three
// are; the list asks the startup set for what each holds.

#include "tree/PTree.h"

#include "list/PlaceCategories.h"

#include <algorithm>
#include <vector>

int CPTree::InsertPlaceCategories()
{
    CTreeCtrl& tree = GetTreeCtrl();
    std::vector<CString> wanted;
    for (const PlaceCategory& category : ShownPlaceCategories())
        wanted.push_back(category.title);

    // The roots after the first three are the place categories shown now. One the machine no longer
    // has goes, unless it is the one selected, which stays until another is chosen.
    std::vector<HTREEITEM> roots;
    for (HTREEITEM hItem = tree.GetRootItem(); hItem != NULL; hItem = tree.GetNextSiblingItem(hItem))
        roots.push_back(hItem);
    HTREEITEM hAfter = roots.size() >= 3 ? roots[2] : TVI_LAST;
    std::vector<HTREEITEM> shown(roots.begin() + std::min<std::size_t>(roots.size(), 3), roots.end());
    for (HTREEITEM hItem : shown)
        if (std::find(wanted.begin(), wanted.end(), tree.GetItemText(hItem)) == wanted.end() && hItem != tree.GetSelectedItem())
            tree.DeleteItem(hItem);

    // Each category in its place, after the one before it.
    for (const CString& title : wanted) {
        HTREEITEM hFound = NULL;
        for (HTREEITEM hItem = hAfter == TVI_LAST ? tree.GetRootItem() : tree.GetNextSiblingItem(hAfter); hItem != NULL;
             hItem = tree.GetNextSiblingItem(hItem))
            if (tree.GetItemText(hItem) == title) {
                hFound = hItem;
                break;
            }
        hAfter = hFound != NULL ? hFound : tree.InsertItem(title, 0, 0, TVI_ROOT, hAfter);
        if (hAfter == NULL)
            hAfter = TVI_LAST;
    }
    return static_cast<int>(wanted.size());
}

void CPTree::UpdatePlaceCategories(CDocument* pDoc)
{
    if (pDoc == NULL)
        return;
    POSITION pos = pDoc->GetFirstViewPosition();
    while (pos != NULL)
        if (CPTree* pTree = DYNAMIC_DOWNCAST(CPTree, pDoc->GetNextView(pos)))
            pTree->InsertPlaceCategories();
}
