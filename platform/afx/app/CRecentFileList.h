#pragma once

// The most recently used files, newest first, kept in the profile under one section as
// File1..FileN. Paths compare without regard to case, as Windows paths do.

#include "afx/CString.h"

#include <vector>

class CCmdUI;

class CRecentFileList {
public:
    CRecentFileList(UINT nStart, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int nSize);

    int GetSize() const { return m_nSize; }
    int GetCount() const { return static_cast<int>(m_arrNames.size()); }
    const CString& operator[](int nIndex) const { return m_arrNames[static_cast<size_t>(nIndex)]; }

    virtual void Add(LPCTSTR lpszPathName);
    virtual void Remove(int nIndex);
    // The text of entry nIndex as a menu shows it: "&1 name".
    virtual BOOL GetDisplayName(CString& strName, int nIndex) const;
    virtual void ReadList();
    virtual void WriteList();
    virtual ~CRecentFileList() = default;

    UINT m_nStart;
    CString m_strSectionName;
    CString m_strEntryFormat;

private:
    int m_nSize;
    std::vector<CString> m_arrNames;
};
