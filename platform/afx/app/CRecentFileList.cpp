#include "afx/app/CRecentFileList.h"

#include "afx/app/CWinApp.h"
#include "afx/doc/FullPath.h"

#include <algorithm>

CRecentFileList::CRecentFileList(UINT nStart, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int nSize)
    : m_nStart(nStart)
    , m_strSectionName(lpszSection)
    , m_strEntryFormat(lpszEntryFormat)
    , m_nSize(std::clamp(nSize, 0, 16))
{
}

void CRecentFileList::Add(LPCTSTR lpszPathName)
{
    if (!lpszPathName || !*lpszPathName || m_nSize == 0)
        return;
    // Kept absolute, so that an entry still names its file when the program starts elsewhere.
    const CString full = AfxFullPath(lpszPathName);
    auto same = [&](const CString& s) { return s.CompareNoCase(full) == 0; };
    m_arrNames.erase(std::remove_if(m_arrNames.begin(), m_arrNames.end(), same), m_arrNames.end());
    m_arrNames.insert(m_arrNames.begin(), full);
    if (static_cast<int>(m_arrNames.size()) > m_nSize)
        m_arrNames.resize(static_cast<size_t>(m_nSize));
}

void CRecentFileList::Remove(int nIndex)
{
    if (nIndex >= 0 && nIndex < GetCount())
        m_arrNames.erase(m_arrNames.begin() + nIndex);
}

// "&1 C:\path\name": the number is the entry's mnemonic; ampersands of the path are doubled so
// that they show as written.
BOOL CRecentFileList::GetDisplayName(CString& strName, int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return FALSE;
    std::string shown;
    for (char c : m_arrNames[static_cast<size_t>(nIndex)].str()) {
        shown += c;
        if (c == '&')
            shown += '&';
    }
    strName.Format("&%d %s", nIndex + 1, shown.c_str());
    return TRUE;
}

void CRecentFileList::ReadList()
{
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return;
    m_arrNames.clear();
    for (int i = 0; i < m_nSize; ++i) {
        CString entry;
        entry.Format(m_strEntryFormat, i + 1);
        const CString name = pApp->GetProfileString(m_strSectionName, entry);
        if (!name.IsEmpty())
            m_arrNames.push_back(name);
    }
}

void CRecentFileList::WriteList()
{
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return;
    // The section is written whole, so entries of a longer list from before do not linger.
    pApp->WriteProfileString(m_strSectionName, nullptr, nullptr);
    for (int i = 0; i < GetCount(); ++i) {
        CString entry;
        entry.Format(m_strEntryFormat, i + 1);
        pApp->WriteProfileString(m_strSectionName, entry, m_arrNames[static_cast<size_t>(i)]);
    }
}
