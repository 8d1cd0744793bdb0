#pragma once

// Thrown when memory runs out. The library installs a new-handler, so a plain `new` that cannot
// allocate throws CMemoryException* (an object that is never freed: Delete() on it is harmless).

#include "afx/exceptions/CException.h"

class CMemoryException : public CException {
    DECLARE_DYNAMIC(CMemoryException)
public:
    CMemoryException();
    explicit CMemoryException(BOOL bAutoDelete);
    ~CMemoryException() override;

    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
};

[[noreturn]] void AfxThrowMemoryException();
