#pragma once

// What the command line asks for. Switches start with "/" or "-" and are compared with their
// names exactly (letter case counts); any other argument is the file to open.

#include "afx/CString.h"
#include "afx/object/CObject.h"

class CCommandLineInfo : public CObject {
public:
    enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister, FileNothing = -1 } m_nShellCommand =
        FileNew;

    CCommandLineInfo() = default;
    ~CCommandLineInfo() override = default;

    // One argument, without its switch character; bFlag when it was a switch, bLast for the last one.
    virtual void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast);

    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    CString m_strFileName;
    CString m_strPrinterName;
    CString m_strDriverName;
    CString m_strPortName;

private:
    void ParseParamFlag(const char* pszParam);
    void ParseParamNotFlag(const char* pszParam);
    void ParseLast(BOOL bLast);
};
