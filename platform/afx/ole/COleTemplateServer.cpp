#include "afx/ole/COleTemplateServer.h"

#include "afx/app/CWinApp.h"
#include "afx/doc/CDocTemplate.h"
#include "afx/doc/CDocument.h"
#include "afx/ole/ActivationFile.h"
#include "afx/ole/AfxOle.h"
#include "resdata/ResourceData.h"

namespace {

// The template's one-based place among the application's templates, when the program file has an
// icon at that index; else 0, the application's own icon.
int IconIndexOf(CDocTemplate* pTemplate)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return 0;
    int index = 0;
    POSITION pos = app->GetFirstDocTemplatePosition();
    while (pos) {
        ++index;
        if (app->GetNextDocTemplate(pos) == pTemplate)
            break;
    }
    const afx::res::Module* module = afx::res::CurrentModule();
    return module && index > 0 && static_cast<unsigned>(index) < module->iconCount ? index : 0;
}

} // namespace

COleTemplateServer::COleTemplateServer()
    : COleObjectFactory(CLSID{}, nullptr, FALSE, nullptr)
{
}

void COleTemplateServer::ConnectTemplate(REFCLSID clsid, CDocTemplate* pDocTemplate, BOOL bMultiInstance)
{
    m_clsid = clsid;
    m_pDocTemplate = pDocTemplate;
    m_bMultiInstance = bMultiInstance;
    if (pDocTemplate)
        pDocTemplate->m_pAttachedFactory = this;
}

void COleTemplateServer::UpdateRegistry(OLE_APPTYPE nAppType, LPCTSTR const* rglpszRegister,
                                        LPCTSTR const* rglpszOverwrite, BOOL bRegister)
{
    if (!m_pDocTemplate)
        return;
    CString progId, shortName, longName;
    m_pDocTemplate->GetDocString(progId, CDocTemplate::regFileTypeId);
    m_pDocTemplate->GetDocString(shortName, CDocTemplate::fileNewName);
    m_pDocTemplate->GetDocString(longName, CDocTemplate::regFileTypeName);
    if (progId.IsEmpty())
        return;
    if (!bRegister) {
        RemoveRegistration();
        return;
    }
    // A failed write is not fatal to the start: the program works without its registration.
    if (!AfxOleRegisterServerClass(m_clsid, progId, shortName, longName, nAppType, rglpszRegister, rglpszOverwrite,
                                   IconIndexOf(m_pDocTemplate)))
        TRACE("Warning: could not register the server class %s\n", static_cast<LPCTSTR>(progId));
    if (!afx::ole::WriteActivationFile(progId))
        TRACE("Warning: could not write the bus activation file of %s\n", static_cast<LPCTSTR>(progId));
}

BOOL COleTemplateServer::RemoveRegistration()
{
    CString progId;
    if (!m_pDocTemplate || !m_pDocTemplate->GetDocString(progId, CDocTemplate::regFileTypeId) || progId.IsEmpty())
        return TRUE;
    const BOOL keys = AfxOleUnregisterServerClass(m_clsid, progId);
    return afx::ole::RemoveActivationFile(progId) && keys ? TRUE : FALSE;
}

CCmdTarget* COleTemplateServer::OnCreateObject()
{
    if (!m_pDocTemplate)
        return nullptr;
    // Hidden, and modified so that nothing closes it quietly before its client is done with it.
    CDocument* pDocument = m_pDocTemplate->OpenDocumentFile(nullptr, FALSE);
    if (pDocument)
        pDocument->SetModifiedFlag(TRUE);
    return pDocument;
}

CString COleTemplateServer::GetBusName() const
{
    CString progId;
    if (m_pDocTemplate)
        m_pDocTemplate->GetDocString(progId, CDocTemplate::regFileTypeId);
    return progId;
}
