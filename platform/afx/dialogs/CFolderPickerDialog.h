#pragma once

// The folder picker. Where the file dialog works in the Windows paths of the machine, this one
// chooses a folder of the host, such as the folder of another machine (a Wine prefix, a mounted
// Windows), which lies outside every machine: it starts in lpszFolder and hands back the host
// path of the folder chosen. m_ofn.lpstrTitle gives the caption.

#include "afx/CString.h"
#include "afx/dialogs/CFileDialog.h"

class CFolderPickerDialog : public CFileDialog {
    DECLARE_DYNAMIC(CFolderPickerDialog)
public:
    explicit CFolderPickerDialog(LPCTSTR lpszFolder = nullptr, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);
    ~CFolderPickerDialog() override;

    // IDOK with the folder chosen, IDCANCEL when the user cancelled.
    int DoModal() override;
    // The host path of the folder chosen, whole; m_ofn.lpstrFile has it as far as it fits.
    CString GetFolderPath() const { return m_strFolder; }

private:
    CString m_strInitial;
    CString m_strFolder;
};
