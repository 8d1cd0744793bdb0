#include "afx/object/CRuntimeClass.h"

#include "afx/object/CObject.h"

#include <cstring>

namespace {

const AFX_CLASSINIT*& firstClass()
{
    static const AFX_CLASSINIT* first = nullptr;
    return first;
}

} // namespace

AFX_CLASSINIT::AFX_CLASSINIT(const CRuntimeClass* pNewClass)
    : m_pClass(pNewClass)
    , m_pNext(firstClass())
{
    firstClass() = this;
}

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == pBaseClass)
            return TRUE;
    return FALSE;
}

const CRuntimeClass* CRuntimeClass::FromName(LPCSTR lpszClassName)
{
    if (!lpszClassName)
        return nullptr;
    for (const AFX_CLASSINIT* i = firstClass(); i; i = i->m_pNext)
        if (std::strcmp(i->m_pClass->m_lpszClassName, lpszClassName) == 0)
            return i->m_pClass;
    return nullptr;
}

CObject* CRuntimeClass::CreateObject(LPCSTR lpszClassName)
{
    const CRuntimeClass* c = FromName(lpszClassName);
    return c ? c->CreateObject() : nullptr;
}
