#include "afx/object/CDumpContext.h"

#include "afx/object/CObject.h"

#include <cstdio>

CDumpContext afxDump;

CDumpContext& CDumpContext::operator<<(LPCSTR lpsz)
{
    std::fputs(lpsz ? lpsz : "(null)", stderr);
    return *this;
}

CDumpContext& CDumpContext::operator<<(const void* lp)
{
    std::fprintf(stderr, "%p", lp);
    return *this;
}

CDumpContext& CDumpContext::operator<<(int n)
{
    std::fprintf(stderr, "%d", n);
    return *this;
}

CDumpContext& CDumpContext::operator<<(UINT n)
{
    std::fprintf(stderr, "%u", n);
    return *this;
}

CDumpContext& CDumpContext::operator<<(long n)
{
    std::fprintf(stderr, "%ld", n);
    return *this;
}

CDumpContext& CDumpContext::operator<<(unsigned long n)
{
    std::fprintf(stderr, "%lu", n);
    return *this;
}

CDumpContext& CDumpContext::operator<<(const CObject* pOb)
{
    if (pOb)
        pOb->Dump(*this);
    else
        *this << "(null)";
    return *this;
}

CDumpContext& CDumpContext::operator<<(const CObject& ob)
{
    ob.Dump(*this);
    return *this;
}

void CDumpContext::Flush()
{
    std::fflush(stderr);
}
