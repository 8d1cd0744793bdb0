#pragma once

// The class object of a document type: a client's request opens a new document of the connected
// template with its frame hidden.

#include "afx/ole/COleObjectFactory.h"

class CDocTemplate;

enum OLE_APPTYPE {
    OAT_INPLACE_SERVER = 0,
    OAT_SERVER = 1,
    OAT_CONTAINER = 2,
    OAT_DISPATCH_OBJECT = 3,
    OAT_DOC_OBJECT_SERVER = 4,
    OAT_DOC_OBJECT_CONTAINER = 5,
};

class COleTemplateServer : public COleObjectFactory {
public:
    COleTemplateServer();

    void ConnectTemplate(REFCLSID clsid, CDocTemplate* pDocTemplate, BOOL bMultiInstance);

    // The entries of the template's document type under HKEY_CLASSES_ROOT, and the session bus's
    // activation file for its ProgID. rglpszRegister rows are written only where the key has no
    // value yet, rglpszOverwrite rows always; each row is "key\0value" with %1 the CLSID, %2 the
    // ProgID, %3 the type name and %4 the program path.
    void UpdateRegistry(OLE_APPTYPE nAppType = OAT_INPLACE_SERVER, LPCTSTR const* rglpszRegister = nullptr,
                        LPCTSTR const* rglpszOverwrite = nullptr, BOOL bRegister = TRUE);
    using COleObjectFactory::UpdateRegistry;
    // What UpdateRegistry wrote for the template, taken away: its keys and the activation file.
    BOOL RemoveRegistration();

    CCmdTarget* OnCreateObject() override;

protected:
    CString GetBusName() const override;

private:
    CDocTemplate* m_pDocTemplate = nullptr;
};
