#include "afx/ole/AfxOle.h"

#include "afx/app/CWinApp.h"
#include "afx/ole/BusTransport.h"
#include "win/Machine.h"

#include <atomic>

namespace {

std::atomic<long> g_lockCount{0};
std::atomic<bool> g_userCtrl{true};
bool g_oleInitialized = false;

} // namespace

BOOL AfxOleInit()
{
    // NOTE: everything OLE does here (the registration, the documents it serves) lives on the
    // machine, so a machine that can be neither opened nor created is what "OLE missing" means.
    if (!PellomarchMachineAvailable())
        return FALSE;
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
    if (AfxOleGetUserCtrl())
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
