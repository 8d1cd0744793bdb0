#pragma once

// The class library's string: 8-bit text (UTF-8), value semantics, an implicit conversion to
// LPCTSTR so it can be passed wherever the system takes a C string.

#include "win/WinTypes.h"

#include <string>

using TCHAR = char;
using LPTSTR = char*;
using LPCTSTR = const char*;

class CString {
public:
    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString(LPCTSTR psz);
    CString(LPCTSTR pch, int nLength);
    CString(TCHAR ch, int nRepeat = 1);
    CString(const std::string& s);

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(LPCTSTR psz);
    CString& operator=(TCHAR ch);

    int GetLength() const { return static_cast<int>(m_data.size()); }
    BOOL IsEmpty() const { return m_data.empty(); }
    void Empty() { m_data.clear(); }

    operator LPCTSTR() const { return m_data.c_str(); }
    TCHAR GetAt(int nIndex) const;
    void SetAt(int nIndex, TCHAR ch);
    TCHAR operator[](int nIndex) const { return GetAt(nIndex); }
    TCHAR operator[](std::size_t nIndex) const { return GetAt(static_cast<int>(nIndex)); }

    CString& operator+=(const CString& s);
    CString& operator+=(LPCTSTR psz);
    CString& operator+=(TCHAR ch);

    int Compare(LPCTSTR psz) const;
    int CompareNoCase(LPCTSTR psz) const;

    CString Left(int nCount) const;
    CString Right(int nCount) const;
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;

    int Find(TCHAR ch, int nStart = 0) const;
    int Find(LPCTSTR pszSub, int nStart = 0) const;
    int ReverseFind(TCHAR ch) const;

    CString& MakeUpper();
    CString& MakeLower();
    CString& TrimLeft();
    CString& TrimRight();
    CString& TrimLeft(TCHAR chTarget);
    CString& TrimRight(TCHAR chTarget);

    // printf-style formatting; a format that cannot be expanded leaves the string empty.
    void Format(LPCTSTR pszFormat, ...);

    // The buffer stays valid until the next change of the string. nMinBufLength counts characters
    // without the terminating NUL, which is always present beyond them.
    LPTSTR GetBuffer(int nMinBufLength = 0);
    LPTSTR GetBufferSetLength(int nNewLength);
    // nNewLength -1 takes the length up to the first NUL of the buffer.
    void ReleaseBuffer(int nNewLength = -1);

    // From the program's string table; FALSE (and the string unchanged) when the id has no entry.
    BOOL LoadString(UINT nID);

    const std::string& str() const { return m_data; }

private:
    std::string m_data;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, LPCTSTR b);
CString operator+(LPCTSTR a, const CString& b);
CString operator+(const CString& a, TCHAR b);
CString operator+(TCHAR a, const CString& b);

bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, LPCTSTR b);
bool operator==(LPCTSTR a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, LPCTSTR b);
bool operator!=(LPCTSTR a, const CString& b);
bool operator<(const CString& a, const CString& b);
bool operator<(const CString& a, LPCTSTR b);
bool operator<(LPCTSTR a, const CString& b);
