#pragma once

// An object that commands can be routed to: it looks its message map up for a command, a
// command-update request or a notification, and may hand the request on (OnCmdMsg).

#include "afx/cmd/MessageMap.h"
#include "afx/object/CObject.h"

struct AFX_DISPMAP;
struct AFX_INTERFACEMAP;

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    ~CCmdTarget() override = default;

    // nCode is CN_COMMAND, CN_UPDATE_COMMAND_UI (pExtra the CCmdUI*), or for notifications
    // MAKELONG(code, WM_NOTIFY) (pExtra an AFX_NOTIFY*). With pHandlerInfo set, only reports
    // whether a handler exists and which one, without calling it.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    // Automation: the object shows its dispatch and interface maps to clients once enabled.
    void EnableAutomation();
    BOOL IsAutomationEnabled() const { return m_bAutomation; }
    virtual const AFX_DISPMAP* GetDispatchMap() const;
    virtual const AFX_INTERFACEMAP* GetInterfaceMap() const;

    // The last reference of an automation client went away: the object ends its own life.
    virtual void OnFinalRelease();

    static const AFX_MSGMAP* GetThisMessageMap();

    // Calls a handler found in a message map with the arguments its signature takes.
    static BOOL DispatchCmdMsg(CCmdTarget* pTarget, UINT nID, int nCode, AFX_PMSG pfn, void* pExtra,
                               UINT_PTR nSig, AFX_CMDHANDLERINFO* pHandlerInfo);

protected:
    virtual const AFX_MSGMAP* GetMessageMap() const;

    // The first entry of the map chain that matches, or null.
    static const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* pMap, UINT nMsg, UINT nCode, UINT nID);

private:
    BOOL m_bAutomation = FALSE;
};
