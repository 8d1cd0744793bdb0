// Showing another machine.

#include "app/MachineSwitch.h"

#include "win/MachineChoice.h"

#include <string>

namespace {

CDocTemplate* theTemplate(CWinApp* pApp)
{
    POSITION pos = pApp->GetFirstDocTemplatePosition();
    return pos ? pApp->GetNextDocTemplate(pos) : nullptr;
}

CDocument* theDocument(CDocTemplate* pTemplate)
{
    POSITION pos = pTemplate->GetFirstDocPosition();
    return pos ? pTemplate->GetNextDoc(pos) : nullptr;
}

} // namespace

BOOL ShowMachine(const CString& folder)
{
    CWinApp* pApp = AfxGetApp();
    CDocTemplate* pTemplate = pApp ? theTemplate(pApp) : nullptr;
    CDocument* pDoc = pTemplate ? theDocument(pTemplate) : nullptr;
    CWnd* pOldFrame = pApp ? pApp->m_pMainWnd : nullptr;
    if (!pDoc || !pOldFrame)
        return FALSE;

    // The recent files are the machine's own: kept with the one left, read for the one shown.
    pApp->SaveStdProfileSettings();
    std::string reason;
    if (!win::SwitchMachineRoot(folder.str(), &reason)) {
        pOldFrame->MessageBox((reason + ".").c_str());
        return FALSE;
    }

    CRect place;
    pOldFrame->GetWindowRect(&place);
    CRect client;
    pOldFrame->GetClientRect(&client);

    // The program lives on while its window is made again: the old window going is not the
    // program ending, and neither is the old document.
    AfxOleLockApp();
    pApp->m_pMainWnd = nullptr;
    pDoc->OnCloseDocument();
    pApp->LoadStdProfileSettings(pApp->m_pRecentFileList ? static_cast<UINT>(pApp->m_pRecentFileList->GetSize()) : 4);
    CDocument* pNewDoc = pTemplate->OpenDocumentFile(nullptr);
    auto* pFrame = DYNAMIC_DOWNCAST(CFrameWnd, pApp->m_pMainWnd);
    if (pNewDoc && pFrame)
        pFrame->MoveWindow(place.left, place.top, client.Width(), client.Height());
    // Where the new window could not be made, the program ends here, as a start that fails does.
    AfxOleUnlockApp();
    return pNewDoc && pFrame;
}
