#pragma once

// The class library's exceptions are thrown by pointer; the catcher ends their life with Delete(),
// which frees only objects that were made on the heap for the throw.

#include "afx/CString.h"
#include "afx/object/CObject.h"

class CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    explicit CException(BOOL bAutoDelete = TRUE);
    ~CException() override;

    void Delete();

    // The message into lpszError, cut to nMaxError characters with the NUL; FALSE when there is none.
    virtual BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const;

protected:
    BOOL m_bAutoDelete;
};
