#include "afx/ole/COleObjectFactory.h"

#include "afx/cmd/CCmdTarget.h"
#include "afx/ole/AfxOle.h"
#include "afx/ole/BusTransport.h"

#include "afx/app/CWinApp.h"

namespace {

COleObjectFactory* g_pFirstFactory = nullptr;

} // namespace

COleObjectFactory::COleObjectFactory(REFCLSID clsid, CRuntimeClass* pRuntimeClass, BOOL bMultiInstance,
                                     LPCTSTR lpszProgID)
    : m_clsid(clsid), m_pRuntimeClass(pRuntimeClass), m_bMultiInstance(bMultiInstance), m_lpszProgID(lpszProgID),
      m_pNextFactory(g_pFirstFactory)
{
    g_pFirstFactory = this;
}

COleObjectFactory::~COleObjectFactory()
{
    Revoke();
    for (COleObjectFactory** link = &g_pFirstFactory; *link; link = &(*link)->m_pNextFactory) {
        if (*link == this) {
            *link = m_pNextFactory;
            break;
        }
    }
}

BOOL COleObjectFactory::IsRegistered() const
{
    return m_classObject != nullptr ? TRUE : FALSE;
}

BOOL COleObjectFactory::Register()
{
    if (m_classObject)
        return TRUE;
    const CString busName = GetBusName();
    if (busName.IsEmpty())
        return FALSE;
    auto classObject = std::make_unique<afx::ole::ClassObject>(*this);
    if (!classObject->Register(busName))
        return FALSE;
    m_classObject = std::move(classObject);
    return TRUE;
}

void COleObjectFactory::Revoke()
{
    m_classObject.reset();
}

BOOL COleObjectFactory::UpdateRegistry(BOOL bRegister)
{
    if (!m_lpszProgID)
        return TRUE;
    if (!bRegister)
        return AfxOleUnregisterServerClass(m_clsid, m_lpszProgID);
    return AfxOleRegisterServerClass(m_clsid, m_lpszProgID, m_lpszProgID, m_lpszProgID, OAT_DISPATCH_OBJECT);
}

CCmdTarget* COleObjectFactory::OnCreateObject()
{
    if (!m_pRuntimeClass)
        return nullptr;
    return dynamic_cast<CCmdTarget*>(m_pRuntimeClass->CreateObject());
}

CString COleObjectFactory::GetBusName() const
{
    return CString(m_lpszProgID ? m_lpszProgID : "");
}

BOOL COleObjectFactory::RegisterAll()
{
    // A copy started for its class objects is driven by clients, not by the user.
    AfxOleSetUserCtrl(FALSE);
    BOOL ok = TRUE;
    for (COleObjectFactory* factory = g_pFirstFactory; factory; factory = factory->m_pNextFactory) {
        if (!factory->Register())
            ok = FALSE;
    }
    // No client could ever reach this copy, which would otherwise wait for one forever.
    if (!ok)
        AfxPostQuitMessage(1);
    return ok;
}

void COleObjectFactory::RevokeAll()
{
    for (COleObjectFactory* factory = g_pFirstFactory; factory; factory = factory->m_pNextFactory)
        factory->Revoke();
}

BOOL COleObjectFactory::UpdateRegistryAll(BOOL bRegister)
{
    BOOL ok = TRUE;
    for (COleObjectFactory* factory = g_pFirstFactory; factory; factory = factory->m_pNextFactory) {
        if (!factory->UpdateRegistry(bRegister))
            ok = FALSE;
    }
    return ok;
}
