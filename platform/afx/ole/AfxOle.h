#pragma once

// OLE start-up and the application lock, and the automation server classes.
//
// OLE initialises only where the process has a Windows machine to work on. The lock counts the
// objects that automation clients hold (every document takes one); when the last goes and the user
// never took control of the program, it ends.

#include "win/WinTypes.h"

#include "afx/ole/AfxDisp.h"
#include "afx/ole/COleObjectFactory.h"
#include "afx/ole/COleTemplateServer.h"

class COccManager;

BOOL AfxOleInit();
void AfxOleTerm();

void AfxOleLockApp();
void AfxOleUnlockApp();
BOOL AfxOleCanExitApp();
void AfxOleOnReleaseAllObjects();

BOOL AfxOleGetUserCtrl();
void AfxOleSetUserCtrl(BOOL bUserCtrl);

// Hosted controls need no manager here; kept for the start-up sequence's sake.
void AfxEnableControlContainer(COccManager* pOccManager = nullptr);

// Registration helpers. The rows of one class are written in order and the first failing write
// ends them; FALSE then.
BOOL AfxOleRegisterServerClass(REFCLSID clsid, LPCTSTR lpszClassName, LPCTSTR lpszShortTypeName,
                               LPCTSTR lpszLongTypeName, OLE_APPTYPE nAppType = OAT_SERVER,
                               LPCTSTR const* rglpszRegister = nullptr, LPCTSTR const* rglpszOverwrite = nullptr,
                               int nIconIndex = 0);
BOOL AfxOleUnregisterServerClass(REFCLSID clsid, LPCTSTR lpszClassName);
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", upper-case hex digits.
CString AfxStringFromCLSID(REFCLSID clsid);
