#include "afx/doc/DocPrompts.h"

#include "afx/app/CWinApp.h"
#include "afx/doc/CDocTemplate.h"
#include "afx/doc/CDocument.h"
#include "afx/wnd/CWnd.h"

#include "afx/dialogs/CFileDialog.h"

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
    CFileDialog dlg(bOpen, ext.IsEmpty() ? nullptr : static_cast<LPCTSTR>(ext),
                    rName.IsEmpty() ? nullptr : static_cast<LPCTSTR>(rName),
                    bOpen ? OFN_HIDEREADONLY | OFN_FILEMUSTEXIST : OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr,
                    AfxGetMainWnd());
    if (dlg.DoModal() != IDOK)
        return FALSE;
    rName = dlg.GetPathName();
    return TRUE;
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
