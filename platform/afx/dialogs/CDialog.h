#pragma once

// A dialog box made from a dialog template of the program's resources, run modally: its owner
// takes no input meanwhile, OK ends it with IDOK, Cancel, Escape and the close box with IDCANCEL.

#include "afx/CString.h"
#include "afx/dialogs/CDataExchange.h"
#include "afx/wnd/CWnd.h"

#include <memory>
#include <vector>

namespace afx::detail {
class DialogWindow;
}

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // The button that ended the dialog (IDOK, IDCANCEL, or EndDialog's value); -1 when the
    // template cannot be found.
    virtual int DoModal();
    void EndDialog(int nResult);

    virtual BOOL OnInitDialog();
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // Dialog units to pixels, with this dialog's font.
    void MapDialogRect(LPRECT lpRect) const;

    void SetDlgItemText(int nID, LPCTSTR lpszString);
    int GetDlgItemText(int nID, CString& rString) const;

    // Handlers of the map: IDOK, IDCANCEL and the close box.
    virtual void OnOK();
    virtual void OnCancel();
    void OnClose();
    // F1: the dialog's own topic, HID_BASE_RESOURCE + m_nIDHelp.
    void OnHelp();

    DECLARE_MESSAGE_MAP()

protected:
    virtual void DoDataExchange(CDataExchange* pDX);

    UINT m_nIDHelp = 0;
    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;

private:
    QWidget* ownerWidget() const;
    void buildControls(const void* dialogTemplate);
    void onCommand(int id);
    void focusFirstTabStop();
    QWidget* controlWidget(int nID) const;
    void destroyDialog();

    afx::detail::DialogWindow* m_pDialog = nullptr;
    std::vector<std::unique_ptr<CWnd>> m_controls;
    int m_baseUnitsX = 0;
    int m_baseUnitsY = 0;
    int m_nModalResult = -1;
};
