// The Add and Remove commands of the program list.

#include "list/ListTexts.h"
#include "list/PList.h"
#include "list/RunKey.h"

#include "win/FileApi.h"
#include "win/Registry.h"
#include "win/ShellLink.h"
#include "win/StringApi.h"

#include <cstring>

// The Add command's own key handle and write outcome; Remove shares g_hRunKey with the listing.
static HKEY g_hAddKey;
static LONG g_addResult;

static const char s_runKeyPath[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Longest link file path the command writes, in UTF-16 characters as the link object gets it.
static const int s_maxLinkPath = 255;

static BOOL HasStartupDir(LPCSTR startupDir)
{
    return startupDir != NULL && startupDir[0] != '\0';
}

// Whether the value at this enumeration index is the key's unnamed one. Rows stand in the order
// of the key's values, each deletion moving the later ones up by one.
static BOOL IsUnnamedValueAt(HKEY hKey, int index)
{
    char name[1];
    DWORD length = sizeof name;
    return index >= 0 && RegEnumValueA(hKey, index, name, &length, NULL, NULL, NULL, NULL) == ERROR_SUCCESS;
}

void CPList::OnAdd()
{
    if (std::strcmp(m_category, "Registry") == 0) {
        CFileDialog dialog(TRUE, NULL, NULL, 0, NULL, NULL);
        dialog.m_ofn.lpstrInitialDir = "c:\\";
        dialog.m_ofn.lpstrTitle = "Add Program to Registry";
        if (dialog.DoModal() != IDOK)
            return;
        CString name = dialog.GetFileTitle();
        LPCSTR path = dialog.m_ofn.lpstrFile;

        g_addResult = RegOpenKeyExA(HKEY_LOCAL_MACHINE, s_runKeyPath, 0, KEY_ALL_ACCESS, &g_hAddKey);
        if (g_addResult != ERROR_SUCCESS) {
            MessageBox("Error opening the registry", NULL, MB_OK);
            return;
        }
        g_addResult = RegSetValueExA(g_hAddKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                                     static_cast<DWORD>(std::strlen(path) + 1));
        if (g_addResult != ERROR_SUCCESS) {
            MessageBox("Error saving data", NULL, MB_OK);
            RegCloseKey(g_hAddKey);
            return;
        }
        MessageBox("Program was successfully added.", NULL, MB_OK);
        RegCloseKey(g_hAddKey);
        ShowCategory("Registry");
    } else if (std::strcmp(m_category, "Startup") == 0) {
        CFileDialog dialog(TRUE, NULL, NULL, 0, NULL, NULL);
        dialog.m_ofn.lpstrInitialDir = "c:\\";
        dialog.m_ofn.lpstrTitle = "Add Program to Startup";
        if (dialog.DoModal() != IDOK)
            return;
        CString name = dialog.GetFileTitle();
        if (name.IsEmpty())
            return;
        CreateStartupShortcut(dialog.m_ofn.lpstrFile, name);
        ShowCategory("Startup");
    } else {
        AddToPlaceCategory();
    }
}

HRESULT CPList::CreateStartupShortcut(LPCSTR target, CString name)
{
    name += ".Lnk";
    // NOTE: without a startup folder the link path would be relative to wherever the process is.
    if (!HasStartupDir(m_startupDir))
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    CString linkPath = CString(m_startupDir) + name;

    IShellLinkA* pLink = NULL;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  reinterpret_cast<LPVOID*>(&pLink));
    if (FAILED(hr))
        return hr;
    pLink->SetPath(target);
    pLink->SetDescription(name);

    IPersistFile* pFile = NULL;
    hr = pLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pFile));
    if (SUCCEEDED(hr)) {
        // A path too long for the buffer, or longer than a link path may be, writes no link: a cut
        // or unterminated path would save somewhere else.
        WCHAR wideLinkPath[MAX_PATH];
        int length = MultiByteToWideChar(CP_ACP, 0, linkPath, -1, wideLinkPath, MAX_PATH);
        if (length == 0 || length - 1 > s_maxLinkPath)
            hr = HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
        else
            hr = pFile->Save(wideLinkPath, TRUE);
        pFile->Release();
    }
    pLink->Release();
    return hr;
}

void CPList::OnRemove()
{
    CListCtrl& list = GetListCtrl();
    if (std::strcmp(m_category, "Registry") == 0 && list.GetSelectedCount() > 0) {
        if (MessageBox(kRemoveQuestion, NULL, MB_YESNO) != IDYES)
            return;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, s_runKeyPath, 0, KEY_ALL_ACCESS, &g_hRunKey) != ERROR_SUCCESS) {
            MessageBox("Error opening the registry", NULL, MB_OK);
            return;
        }
        int deleted = 0;
        for (int item = list.GetNextItem(-1, LVNI_SELECTED); item != -1; item = list.GetNextItem(item, LVNI_SELECTED)) {
            CString name = list.GetItemText(item, 0);
            // NOTE: the listing also shows an empty name for a value whose name it could not read;
            // such a row must not delete the key's unnamed value in its place.
            if (name.IsEmpty() && !IsUnnamedValueAt(g_hRunKey, item - deleted))
                MessageBox("Error", NULL, MB_OK);
            else if (RegDeleteValueA(g_hRunKey, name) != ERROR_SUCCESS)
                MessageBox("Error", NULL, MB_OK);
            else
                ++deleted;
        }
        // The deletions are written when the key closes: a failed write undoes every one of them.
        if (RegCloseKey(g_hRunKey) != ERROR_SUCCESS && deleted > 0)
            MessageBox("Error", NULL, MB_OK);
        ShowCategory("Registry");
    } else if (std::strcmp(m_category, "Startup") == 0 && list.GetSelectedCount() > 0) {
        // NOTE: without a startup folder every path below would be relative to the process.
        if (!HasStartupDir(m_startupDir))
            return;
        if (MessageBox(kRemoveQuestion, NULL, MB_YESNO) != IDYES)
            return;
        for (int item = list.GetNextItem(-1, LVNI_SELECTED); item != -1; item = list.GetNextItem(item, LVNI_SELECTED)) {
            CString path = CString(m_startupDir) + list.GetItemText(item, 0);
            if (DeleteFileA(path) != 1)
                MessageBox("Error 01", NULL, MB_OK);
        }
        ShowCategory("Startup");
    } else if (list.GetSelectedCount() > 0) {
        RemoveFromPlaceCategory();
    }
}
