#include "afx/doc/DocPrompts.h"

#include "afx/app/CWinApp.h"
#include "afx/doc/CDocTemplate.h"
#include "afx/doc/CDocument.h"
#include "afx/wnd/CWnd.h"

#if __has_include("afx/dialogs/CFileDialog.h")
#include "afx/dialogs/CFileDialog.h"
#define AFX_HAVE_CFILEDIALOG 1
#else
#include "afx/dialogs/WindowsFileDialog.h"
#include "win/FileApi.h"
#endif

namespace afx::detail {
namespace {

CString defaultExtension(CDocument* pDoc)
{
    CString ext;
    if (pDoc && pDoc->GetDocTemplate())
        pDoc->GetDocTemplate()->GetDocString(ext, CDocTemplate::filterExt);
    if (!ext.IsEmpty() && ext[0] == '.')
        ext = ext.Mid(1);
    return ext;
}

BOOL runDialog(BOOL bOpen, CString& rName, const CString& ext)
{
#ifdef AFX_HAVE_CFILEDIALOG
    CFileDialog dlg(bOpen, ext.IsEmpty() ? nullptr : static_cast<LPCTSTR>(ext),
                    rName.IsEmpty() ? nullptr : static_cast<LPCTSTR>(rName),
                    bOpen ? OFN_HIDEREADONLY | OFN_FILEMUSTEXIST : OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr,
                    AfxGetMainWnd());
    if (dlg.DoModal() != IDOK)
        return FALSE;
    rName = dlg.GetPathName();
    return TRUE;
#else
    (void)ext;
    CWnd* pMain = AfxGetMainWnd();
    WindowsFileDialog dlg(pMain ? pMain->GetWidget() : nullptr, bOpen, bOpen, !bOpen);
    if (!rName.IsEmpty())
        dlg.selectFile(QString::fromUtf8(static_cast<LPCTSTR>(rName)));
    if (dlg.exec() != QDialog::Accepted || dlg.chosenPath().isEmpty())
        return FALSE;
    const std::string path = GetDosFileNameA(dlg.chosenPath().toUtf8().constData());
    if (path.empty())
        return FALSE;
    rName = CString(path);
    return TRUE;
#endif
}

} // namespace

BOOL PromptForSaveName(CDocument* pDoc, CString& rName)
{
    return runDialog(FALSE, rName, defaultExtension(pDoc));
}

BOOL PromptForOpenName(CString& rName)
{
    return runDialog(TRUE, rName, CString());
}

} // namespace afx::detail
