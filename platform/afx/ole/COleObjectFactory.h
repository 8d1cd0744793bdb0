#pragma once

// A class object: makes objects of one class for automation clients and registers the class in
// HKEY_CLASSES_ROOT. Every factory of the program joins one list, which RegisterAll and
// UpdateRegistryAll walk.
//
// Registered, a factory owns the session-bus name of its ProgID and serves
// CreateInstance() on /<ProgID as path>/ClassFactory; a multiple-instance factory serves one request
// and lets the name go as it does, so the bus starts a new copy of the program for the next client;
// a request that reached it all the same is answered by a copy started for that request.

#include "afx/CString.h"
#include "afx/cmd/CCmdTarget.h"
#include "win/WinTypes.h"

#include <memory>


namespace afx::ole {
class ClassObject;
}

class COleObjectFactory : public CCmdTarget {
public:
    COleObjectFactory(REFCLSID clsid, CRuntimeClass* pRuntimeClass, BOOL bMultiInstance, LPCTSTR lpszProgID);
    ~COleObjectFactory() override;

    BOOL IsRegistered() const;
    REFCLSID GetClassID() const { return m_clsid; }
    LPCTSTR GetProgID() const { return m_lpszProgID; }

    virtual BOOL Register();
    void Revoke();
    // Writes the class's standard entries when the factory has a ProgID of its own.
    virtual BOOL UpdateRegistry(BOOL bRegister);

    static BOOL RegisterAll();
    static void RevokeAll();
    static BOOL UpdateRegistryAll(BOOL bRegister = TRUE);

    // The class object hands its product to the client; the factory keeps no reference.
    virtual CCmdTarget* OnCreateObject();

protected:
    // The bus name and object path prefix: the ProgID the factory registers under.
    virtual CString GetBusName() const;

    CLSID m_clsid{};
    CRuntimeClass* m_pRuntimeClass = nullptr;
    BOOL m_bMultiInstance = FALSE;
    LPCTSTR m_lpszProgID = nullptr;

private:
    friend class afx::ole::ClassObject;

    COleObjectFactory* m_pNextFactory = nullptr;
    std::unique_ptr<afx::ole::ClassObject> m_classObject;
};
