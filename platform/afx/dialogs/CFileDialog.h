#pragma once

// The common file-open and save-as dialog. It works in Windows paths: the dialog starts in the
// folder m_ofn.lpstrInitialDir names and leaves the chosen file's Windows path in m_ofn.lpstrFile,
// while it shows the host folders behind the machine's drives.

#include "afx/CString.h"
#include "afx/dialogs/CDialog.h"
#include "win/CommDlg.h"

#include <string>

class CFileDialog : public CDialog {
    DECLARE_DYNAMIC(CFileDialog)
public:
    // lpszFilter lists "description|patterns|" pairs and ends with "|", as "Programs (*.exe)|*.exe||".
    explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                         CWnd* pParentWnd = nullptr);
    ~CFileDialog() override;

    // IDOK with the path in m_ofn.lpstrFile; IDCANCEL when the user cancelled (the buffer is then
    // left as it was). A path that does not fit m_ofn.nMaxFile is refused by the dialog itself.
    int DoModal() override;

    CString GetPathName() const;
    CString GetFileName() const;   // without folder
    CString GetFileTitle() const;  // without folder, cut before the name's last '.'
    CString GetFileExt() const;    // after the name's last '.'; empty without one
    BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }

    OPENFILENAME m_ofn;

protected:
    BOOL m_bOpenFileDialog;

private:
    bool storeResult(const std::string& windowsPath);

    char m_szFileName[MAX_PATH] = {};
    char m_szFileTitle[MAX_PATH] = {};
    std::string m_filter; // lpszFilter with its '|' turned into NULs
    CString m_defExt;
};
