// The category tree.

#include "tree/PTree.h"

#include "win/FileApi.h"

#include <cstring>

IMPLEMENT_DYNCREATE(CPTree, CTreeView)

BEGIN_MESSAGE_MAP(CPTree, CTreeView)
    ON_WM_CREATE()
    ON_NOTIFY_REFLECT(TVN_SELCHANGED, OnSelchanged)
END_MESSAGE_MAP()

CPTree::CPTree() = default;

CPTree::~CPTree() = default;

BOOL CPTree::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CTreeView::PreCreateWindow(cs))
        return FALSE;
    cs.style |= TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
    return TRUE;
}

int CPTree::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CTreeView::OnCreate(lpCreateStruct) == -1)
        return -1;
    InsertCategories();
    InsertPlaceCategories();
    return 0;
}

int CPTree::InsertCategories()
{
    InsertCategory("Registry");
    InsertCategory("Startup");
    InsertCategory("Temp");
    return 3;
}

BOOL CPTree::InsertCategory(const CString& name)
{
    HTREEITEM hItem = GetTreeCtrl().InsertItem(name, 0, 0, TVI_ROOT, TVI_LAST);
    // A failed insertion gives no item, and a placeholder under none would land at the root.
    if (hItem != NULL)
        AddPlaceholderChild(hItem, name);
    return TRUE;
}

BOOL CPTree::AddPlaceholderChild(HTREEITEM hItem, const CString& path)
{
    CString pattern = path;
    if (pattern.IsEmpty() || pattern[pattern.GetLength() - 1] != '\\')
        pattern += '\\';
    pattern += "*.*";

    WIN32_FIND_DATA findData;
    HANDLE hFind = FindFirstFile(pattern, &findData);
    if (hFind == INVALID_HANDLE_VALUE)
        return FALSE;

    BOOL added = FALSE;
    do {
        if ((findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && std::strcmp(findData.cFileName, ".") != 0
            && std::strcmp(findData.cFileName, "..") != 0) {
            GetTreeCtrl().InsertItem("", 3, 3, hItem, TVI_LAST);
            added = TRUE;
            break;
        }
    } while (FindNextFile(hFind, &findData));

    FindClose(hFind);
    return added;
}

void CPTree::OnSelchanged(NMHDR* /*pNMHDR*/, LRESULT* pResult)
{
    CTreeCtrl& tree = GetTreeCtrl();
    HTREEITEM hItem = tree.GetSelectedItem();
    // NOTE: only teardown can leave no item selected; there is nothing to announce then.
    if (hItem != NULL) {
        CString text = tree.GetItemText(hItem);
        GetDocument()->UpdateAllViews(this, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(text)), NULL);
    }
    *pResult = 0;
}

void CPTree::OnDraw(CDC* /*pDC*/)
{
    [[maybe_unused]] CDocument* pDoc = GetDocument();
    ASSERT_VALID(pDoc);
}

#ifdef _DEBUG
void CPTree::AssertValid() const
{
    CTreeView::AssertValid();
}

void CPTree::Dump(CDumpContext& dc) const
{
    CTreeView::Dump(dc);
}
#endif
