// The program list: the view, the record behind each row, and the two listings that fill it.

#include "list/PList.h"
#include "list/PlaceRows.h"
#include "list/RunKey.h"

#include "resource.h"
#include "win/FileApi.h"
#include "win/Registry.h"

#include <cstdlib>
#include <cstring>

// Working state of the registry routines, kept at file scope as the command unit keeps its own.
HKEY g_hRunKey;
static DWORD g_valueCount;
static DWORD g_valueIndex;
static char g_valueName[128];
static DWORD g_valueNameLength;
static DWORD g_dataSize;
static LPBYTE g_data;
static LONG g_result;
static char g_debugText[80];

static const char s_runKeyPath[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
static const char s_startupSuffix[] = "\\startm~1\\programs\\startup\\";

IMPLEMENT_DYNCREATE(CPList, CListView)

BEGIN_MESSAGE_MAP(CPList, CListView)
    ON_WM_CREATE()
    ON_COMMAND(ID_PROGRAM_ADD, OnAdd)
    ON_COMMAND(ID_PROGRAM_REMOVE, OnRemove)
    ON_NOTIFY_REFLECT(NM_RCLICK, OnRclick)
    ON_NOTIFY_REFLECT(LVN_GETDISPINFO, OnGetdispinfo)
    ON_WM_DESTROY()
    // Beyond the three categories: Disable, Enable, Undo, Refresh and the context menu.
    ON_COMMAND(ID_PROGRAM_DISABLE, OnDisable)
    ON_COMMAND(ID_PROGRAM_ENABLE, OnEnable)
    ON_UPDATE_COMMAND_UI(ID_PROGRAM_DISABLE, OnUpdateDisable)
    ON_UPDATE_COMMAND_UI(ID_PROGRAM_ENABLE, OnUpdateEnable)
    ON_COMMAND(ID_EDIT_UNDO, OnUndo)
    ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, OnUpdateUndo)
    ON_COMMAND(ID_VIEW_REFRESH, OnRefresh)
    ON_COMMAND(ID_PROGRAM_COPY_COMMAND, OnCopyCommand)
    ON_UPDATE_COMMAND_UI(ID_PROGRAM_COPY_COMMAND, OnUpdateCopyCommand)
    ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

CPList::CPList()
    : m_rows(std::make_unique<PlaceRows>())
{
}

CPList::~CPList()
{
    delete[] m_startupDir;
}

BOOL CPList::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CListView::PreCreateWindow(cs))
        return FALSE;
    cs.style = (cs.style & ~LVS_TYPEMASK) | LVS_REPORT;
    return TRUE;
}

int CPList::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CListView::OnCreate(lpCreateStruct) == -1)
        return -1;

    // NOTE: a Windows directory that cannot be had, or that leaves no room for the suffix, gives
    // the empty path: Startup then lists nothing instead of a folder relative to somewhere else.
    m_startupDir = new char[MAX_PATH];
    UINT length = GetWindowsDirectoryA(m_startupDir, MAX_PATH);
    if (length == 0 || length > MAX_PATH - sizeof s_startupSuffix)
        m_startupDir[0] = '\0';
    else
        std::strcat(m_startupDir, s_startupSuffix);

    CListCtrl& list = GetListCtrl();
    list.InsertColumn(0, "Program Name", LVCFMT_LEFT, 192, -1);
    list.InsertColumn(1, "Path", LVCFMT_LEFT, 192, -1);
    return 0;
}

void CPList::OnDestroy()
{
    FreeEntries();
    GetListCtrl().DeleteAllItems();
    CListView::OnDestroy();
}

void CPList::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    if (lHint == 0) {
        CListView::OnUpdate(pSender, lHint, pHint);
        return;
    }
    FreeEntries();
    GetListCtrl().DeleteAllItems();
    ShowCategory(reinterpret_cast<LPCSTR>(lHint));
}

void CPList::OnDraw(CDC* /*pDC*/)
{
}

void CPList::ShowCategory(LPCSTR category)
{
    m_category = category;
    m_rows->Forget();
    FreeEntries();
    if (!GetListCtrl().DeleteAllItems())
        return;

    if (std::strcmp(m_category, "Registry") == 0)
        FillFromRunKey();
    else if (std::strcmp(m_category, "Startup") == 0)
        FillFromStartupFolder();
    else if (std::strcmp(m_category, "Temp") == 0)
        AddEntry(0, "Not yet functional in this beta.", NULL);
    else
        FillFromPlaceCategory();
}

void CPList::FreeEntries()
{
    CListCtrl& list = GetListCtrl();
    int count = list.GetItemCount();
    for (int i = 0; i < count; ++i) {
        ProgramEntry* pEntry = reinterpret_cast<ProgramEntry*>(list.GetItemData(i));
        if (pEntry != NULL) {
            delete pEntry;
            // A row that survives a failed clearing must not lead back to the freed record.
            list.SetItemData(i, 0);
        }
    }
}

BOOL CPList::AddEntry(int position, LPCSTR name, LPCSTR path)
{
    ProgramEntry* pEntry = NULL;
    try {
        pEntry = new ProgramEntry;
        pEntry->m_name = name;
        pEntry->m_path = path != NULL ? path : "";
    } catch (CMemoryException* e) {
        e->Delete();
        delete pEntry;
        return FALSE;
    }

    LV_ITEM item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = position;
    item.iSubItem = 0;
    item.pszText = LPSTR_TEXTCALLBACK;
    item.iImage = 0;
    item.lParam = reinterpret_cast<LPARAM>(pEntry);
    if (GetListCtrl().InsertItem(&item) == -1) {
        delete pEntry;
        return FALSE;
    }
    return TRUE;
}

void CPList::OnGetdispinfo(NMHDR* pNMHDR, LRESULT* pResult)
{
    LV_ITEM& item = reinterpret_cast<LV_DISPINFO*>(pNMHDR)->item;
    const ProgramEntry* pEntry = reinterpret_cast<const ProgramEntry*>(item.lParam);
    if ((item.mask & LVIF_TEXT) && pEntry != NULL && item.pszText != NULL && item.cchTextMax > 0) {
        const CString* pText = NULL;
        if (item.iSubItem == 0)
            pText = &pEntry->m_name;
        else if (item.iSubItem == 1)
            pText = &pEntry->m_path;
        if (pText != NULL) {
            int length = pText->GetLength();
            if (length > item.cchTextMax - 1)
                length = item.cchTextMax - 1;
            std::memcpy(item.pszText, static_cast<LPCSTR>(*pText), length);
            item.pszText[length] = '\0';
        }
    }
    *pResult = 0;
}

void CPList::OnRclick(NMHDR* /*pNMHDR*/, LRESULT* pResult)
{
    *pResult = 0;
}

void CPList::FillFromRunKey()
{
    g_result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, s_runKeyPath, 0, KEY_ALL_ACCESS, &g_hRunKey);
    if (g_result != ERROR_SUCCESS) {
        MessageBox("Error opening the registry", NULL, MB_OK);
        return;
    }

    // A failed query must not leave the count of an earlier listing behind.
    g_valueCount = 0;
    RegQueryInfoKeyA(g_hRunKey, NULL, NULL, NULL, NULL, NULL, NULL, &g_valueCount, NULL, NULL, NULL, NULL);

    for (g_valueIndex = 0; g_valueIndex < g_valueCount; ++g_valueIndex) {
        g_valueName[0] = '\0';
        g_valueNameLength = sizeof g_valueName;
        g_result = RegEnumValueA(g_hRunKey, g_valueIndex, g_valueName, &g_valueNameLength, NULL, NULL, NULL, NULL);
        g_valueName[sizeof g_valueName - 1] = '\0';
        BOOL named = g_result == ERROR_SUCCESS || g_result == ERROR_INSUFFICIENT_BUFFER;
        if (!named)
            MessageBox(g_debugText, "Debug", MB_OK);

        // NOTE: without the value's own name the query would read another value (the unnamed one),
        // so a row whose enumeration failed keeps an empty path.
        CString path;
        g_dataSize = 0;
        if (named && RegQueryValueExA(g_hRunKey, g_valueName, NULL, NULL, NULL, &g_dataSize) == ERROR_SUCCESS) {
            // malloc, not new: data too large to hold is an unreadable value, not a failed listing.
            DWORD size = g_dataSize;
            g_data = static_cast<LPBYTE>(std::malloc(size != 0 ? size : 1));
            if (g_data != NULL
                && RegQueryValueExA(g_hRunKey, g_valueName, NULL, NULL, g_data, &g_dataSize) == ERROR_SUCCESS) {
                if (g_dataSize > size)
                    g_dataSize = size;
                const char* text = reinterpret_cast<const char*>(g_data);
                path = CString(text, static_cast<int>(strnlen(text, g_dataSize)));
            }
        }

        AddEntry(static_cast<int>(g_valueIndex), g_valueName, path);
        std::free(g_data);
        g_data = NULL;
    }

    RegCloseKey(g_hRunKey);
}

void CPList::FillFromStartupFolder()
{
    if (m_startupDir == NULL || m_startupDir[0] == '\0')
        return;

    CString pattern = CString(m_startupDir) + "*.*";
    int position = 0;
    WIN32_FIND_DATA findData;
    HANDLE hFind = FindFirstFileA(pattern, &findData);
    if (hFind == INVALID_HANDLE_VALUE)
        return;

    if (!(findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        AddEntry(position, findData.cFileName, findData.cFileName);
        ++position;
    }
    while (FindNextFileA(hFind, &findData)) {
        if (!(findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            && !AddEntry(position, findData.cFileName, findData.cFileName))
            break;
        ++position;
    }
    FindClose(hFind);
}

#ifdef _DEBUG
void CPList::AssertValid() const
{
    CListView::AssertValid();
}

void CPList::Dump(CDumpContext& dc) const
{
    CListView::Dump(dc);
}
#endif
