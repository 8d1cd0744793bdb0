#include "afx/exceptions/CMemoryException.h"

#include <algorithm>
#include <cstring>
#include <new>

IMPLEMENT_DYNAMIC(CMemoryException, CException)

namespace {

// Made before memory can run out, since there may be none left to make it then.
CMemoryException& sharedMemoryException()
{
    static CMemoryException exception(FALSE);
    return exception;
}

void onOutOfMemory()
{
    AfxThrowMemoryException();
}

// Installed with the class, so that every program that can catch it also gets it thrown.
const bool handlerInstalled = [] {
    sharedMemoryException();
    std::set_new_handler(onOutOfMemory);
    return true;
}();

} // namespace

CMemoryException::CMemoryException()
    : CException(TRUE)
{
}

CMemoryException::CMemoryException(BOOL bAutoDelete)
    : CException(bAutoDelete)
{
}

CMemoryException::~CMemoryException() = default;

BOOL CMemoryException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (!lpszError || nMaxError == 0)
        return FALSE;
    static constexpr char text[] = "Out of memory.";
    const std::size_t n = std::min<std::size_t>(nMaxError - 1, sizeof text - 1);
    std::memcpy(lpszError, text, n);
    lpszError[n] = '\0';
    return TRUE;
}

void AfxThrowMemoryException()
{
    (void)handlerInstalled;
    throw &sharedMemoryException();
}
