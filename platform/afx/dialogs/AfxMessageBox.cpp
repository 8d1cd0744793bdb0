#include "afx/dialogs/AfxMessageBox.h"

#include "afx/CString.h"
#include "afx/app/CWinApp.h"
#include "afx/wnd/CWnd.h"
#include "afx/dialogs/MessageBoxRunner.h"

namespace {

UINT withDefaultIcon(UINT type)
{
    if (type & MB_ICONMASK)
        return type;
    switch (type & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return type | MB_ICONQUESTION;
    default:
        return type | MB_ICONEXCLAMATION;
    }
}

QWidget* mainWindowWidget()
{
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetWidget() : nullptr;
}

} // namespace

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT /*nIDHelp*/)
{
    return afx::detail::RunMessageBox(mainWindowWidget(), lpszText, nullptr,
                                      withDefaultIcon(nType));
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp)
{
    CString prompt;
    prompt.LoadString(nIDPrompt);
    return AfxMessageBox(prompt, nType, nIDHelp);
}
