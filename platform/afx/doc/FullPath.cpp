#include "afx/doc/FullPath.h"

#include "win/FileApi.h"

#include <string>

CString AfxFullPath(LPCTSTR lpszFileIn)
{
    if (!lpszFileIn || !*lpszFileIn)
        return CString(lpszFileIn ? lpszFileIn : "");
    std::string full(MAX_PATH, '\0');
    DWORD n = GetFullPathNameA(lpszFileIn, static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n >= full.size()) {
        full.assign(n, '\0');
        n = GetFullPathNameA(lpszFileIn, static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (n == 0 || n >= full.size())
        return CString(lpszFileIn);
    full.resize(n);
    return CString(full);
}
