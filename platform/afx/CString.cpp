#include "afx/CString.h"

#include "resdata/ResourceData.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

int clampCount(int n, int limit) { return std::clamp(n, 0, limit); }

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

} // namespace

CString::CString(LPCTSTR psz)
    : m_data(psz ? psz : "")
{
}

CString::CString(LPCTSTR pch, int nLength)
{
    if (pch && nLength > 0)
        m_data.assign(pch, static_cast<std::size_t>(nLength));
}

CString::CString(TCHAR ch, int nRepeat)
{
    if (nRepeat > 0)
        m_data.assign(static_cast<std::size_t>(nRepeat), ch);
}

CString::CString(const std::string& s)
    : m_data(s)
{
}

CString& CString::operator=(LPCTSTR psz)
{
    m_data = psz ? psz : "";
    return *this;
}

CString& CString::operator=(TCHAR ch)
{
    m_data.assign(1, ch);
    return *this;
}

TCHAR CString::GetAt(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetLength())
        throw std::out_of_range("CString index");
    return m_data[static_cast<std::size_t>(nIndex)];
}

void CString::SetAt(int nIndex, TCHAR ch)
{
    if (nIndex < 0 || nIndex >= GetLength())
        throw std::out_of_range("CString index");
    m_data[static_cast<std::size_t>(nIndex)] = ch;
}

CString& CString::operator+=(const CString& s)
{
    m_data += s.m_data;
    return *this;
}

CString& CString::operator+=(LPCTSTR psz)
{
    if (psz)
        m_data += psz;
    return *this;
}

CString& CString::operator+=(TCHAR ch)
{
    m_data += ch;
    return *this;
}

int CString::Compare(LPCTSTR psz) const
{
    return std::strcmp(m_data.c_str(), psz ? psz : "");
}

int CString::CompareNoCase(LPCTSTR psz) const
{
    return strcasecmp(m_data.c_str(), psz ? psz : "");
}

CString CString::Left(int nCount) const
{
    return CString(m_data.substr(0, static_cast<std::size_t>(clampCount(nCount, GetLength()))));
}

CString CString::Right(int nCount) const
{
    const int n = clampCount(nCount, GetLength());
    return CString(m_data.substr(static_cast<std::size_t>(GetLength() - n)));
}

CString CString::Mid(int nFirst) const
{
    return Mid(nFirst, GetLength());
}

CString CString::Mid(int nFirst, int nCount) const
{
    const int first = clampCount(nFirst, GetLength());
    const int count = clampCount(nCount, GetLength() - first);
    return CString(m_data.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

int CString::Find(TCHAR ch, int nStart) const
{
    if (nStart < 0 || nStart >= GetLength())
        return -1;
    const auto pos = m_data.find(ch, static_cast<std::size_t>(nStart));
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(LPCTSTR pszSub, int nStart) const
{
    if (!pszSub || nStart < 0 || nStart > GetLength())
        return -1;
    const auto pos = m_data.find(pszSub, static_cast<std::size_t>(nStart));
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(TCHAR ch) const
{
    const auto pos = m_data.rfind(ch);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

CString& CString::MakeUpper()
{
    for (char& c : m_data)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return *this;
}

CString& CString::MakeLower()
{
    for (char& c : m_data)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return *this;
}

CString& CString::TrimLeft()
{
    m_data.erase(m_data.begin(), std::find_if_not(m_data.begin(), m_data.end(), isSpace));
    return *this;
}

CString& CString::TrimRight()
{
    m_data.erase(std::find_if_not(m_data.rbegin(), m_data.rend(), isSpace).base(), m_data.end());
    return *this;
}

CString& CString::TrimLeft(TCHAR chTarget)
{
    m_data.erase(0, m_data.find_first_not_of(chTarget));
    return *this;
}

CString& CString::TrimRight(TCHAR chTarget)
{
    const auto last = m_data.find_last_not_of(chTarget);
    m_data.erase(last == std::string::npos ? 0 : last + 1);
    return *this;
}

void CString::Format(LPCTSTR pszFormat, ...)
{
    m_data.clear();
    if (!pszFormat)
        return;
    va_list args;
    va_start(args, pszFormat);
    va_list measure;
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, pszFormat, measure);
    va_end(measure);
    if (needed > 0) {
        m_data.resize(static_cast<std::size_t>(needed));
        std::vsnprintf(m_data.data(), m_data.size() + 1, pszFormat, args);
    }
    va_end(args);
}

LPTSTR CString::GetBuffer(int nMinBufLength)
{
    if (nMinBufLength > GetLength())
        m_data.resize(static_cast<std::size_t>(nMinBufLength));
    return m_data.data();
}

LPTSTR CString::GetBufferSetLength(int nNewLength)
{
    m_data.resize(static_cast<std::size_t>(std::max(nNewLength, 0)));
    return m_data.data();
}

void CString::ReleaseBuffer(int nNewLength)
{
    if (nNewLength < 0)
        m_data.resize(std::strlen(m_data.c_str()));
    else
        m_data.resize(static_cast<std::size_t>(std::min(nNewLength, GetLength())));
}

BOOL CString::LoadString(UINT nID)
{
    const afx::res::StringEntry* entry = afx::res::FindString(nID);
    if (!entry)
        return FALSE;
    m_data = entry->text;
    return TRUE;
}

CString operator+(const CString& a, const CString& b) { return CString(a) += b; }
CString operator+(const CString& a, LPCTSTR b) { return CString(a) += b; }
CString operator+(LPCTSTR a, const CString& b) { return CString(a) += b; }
CString operator+(const CString& a, TCHAR b) { return CString(a) += b; }
CString operator+(TCHAR a, const CString& b) { return CString(a) += b; }

bool operator==(const CString& a, const CString& b) { return a.str() == b.str(); }
bool operator==(const CString& a, LPCTSTR b) { return a.Compare(b) == 0; }
bool operator==(LPCTSTR a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
bool operator!=(const CString& a, LPCTSTR b) { return !(a == b); }
bool operator!=(LPCTSTR a, const CString& b) { return !(a == b); }
bool operator<(const CString& a, const CString& b) { return a.str() < b.str(); }
bool operator<(const CString& a, LPCTSTR b) { return a.Compare(b) < 0; }
bool operator<(LPCTSTR a, const CString& b) { return b.Compare(a) > 0; }
