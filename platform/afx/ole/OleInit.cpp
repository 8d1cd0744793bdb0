#include "afx/ole/AfxOle.h"

#include "afx/app/CWinApp.h"
#include "afx/dialogs/MessageBoxRunner.h"
#include "afx/ole/BusTransport.h"
#include "win/MachineRootCheck.h"
#include "win/WinUser.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace {

std::atomic<long> g_lockCount{0};
std::atomic<bool> g_userCtrl{true};
bool g_oleInitialized = false;

// The platform's own box, before the program's: the program can only say that OLE failed, so the
// folder and the reason are shown here, as the system shows what stops a program from starting.
void ReportUnusableMachine(const std::string& reason)
{
    CWinApp* app = AfxGetApp();
    const std::string program = app && app->m_pszExeName ? app->m_pszExeName : "pellomarch";
    std::fprintf(stderr, "%s: %s\n", program.c_str(), reason.c_str());
    const std::string text = "The Windows machine that this program works on cannot be used.\n\n" + reason;
    afx::detail::RunMessageBox(nullptr, text.c_str(), (program + " - System Error").c_str(), MB_OK | MB_ICONHAND);
}

} // namespace

BOOL AfxOleInit()
{
    // Everything OLE does here (the registration, the documents it serves) lives on the machine, so
    // a machine that can be neither opened nor created is what "OLE missing" means.
    std::string reason;
    if (!win::CheckMachineRoot(&reason)) {
        ReportUnusableMachine(reason);
        // A program that cannot start ends with a failing status, as one the system refused.
        AfxPostQuitMessage(1);
        return FALSE;
    }
    g_oleInitialized = true;
    return TRUE;
}

void AfxOleTerm()
{
    if (!g_oleInitialized)
        return;
    COleObjectFactory::RevokeAll();
    afx::ole::ReleaseAllObjects();
    g_oleInitialized = false;
}

void AfxOleLockApp()
{
    ++g_lockCount;
}

void AfxOleUnlockApp()
{
    if (--g_lockCount == 0 && AfxOleCanExitApp())
        AfxOleOnReleaseAllObjects();
}

BOOL AfxOleCanExitApp()
{
    return g_lockCount.load() == 0 ? TRUE : FALSE;
}

void AfxOleOnReleaseAllObjects()
{
    // A user's program ends with its main window; one whose window went first ends now.
    if (AfxOleGetUserCtrl() && AfxGetMainWnd())
        return;
    // The replies to the last client go out before the program ends.
    afx::ole::ReleaseAllObjects();
    AfxPostQuitMessage(0);
}

BOOL AfxOleGetUserCtrl()
{
    return g_userCtrl.load() ? TRUE : FALSE;
}

void AfxOleSetUserCtrl(BOOL bUserCtrl)
{
    g_userCtrl = bUserCtrl != FALSE;
}

void AfxEnableControlContainer(COccManager*)
{
}
