#pragma once

// One pass of DoDataExchange: from the controls into the members (m_bSaveAndValidate) or back.

#include "afx/CString.h"
#include "win/WinTypes.h"

class CWnd;
class CDialog;

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate)
        , m_pDlgWnd(pDlgWnd)
    {
    }

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

// The text of control nIDC and value.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
