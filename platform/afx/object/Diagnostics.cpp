#include "afx/object/Diagnostics.h"

#include "afx/object/CObject.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void AfxTrace(LPCSTR lpszFormat, ...)
{
    va_list args;
    va_start(args, lpszFormat);
    std::vfprintf(stderr, lpszFormat, args);
    va_end(args);
    std::fflush(stderr);
}

void AfxAssertFailedLine(LPCSTR lpszFileName, int nLine)
{
    std::fprintf(stderr, "Assertion failed: %s(%d)\n", lpszFileName, nLine);
    std::abort();
}

void AfxAssertValidObject(const CObject* pOb, LPCSTR lpszFileName, int nLine)
{
    if (!pOb)
        AfxAssertFailedLine(lpszFileName, nLine);
    pOb->AssertValid();
}
