#pragma once

// Dispatch and interface maps: what a class that enabled automation shows an automation client.
// Each map names its base class's map, so a class answers for its bases too.

#include "win/WinTypes.h"

#include <concepts>

extern const IID IID_IDispatch;

struct AFX_DISPMAP_ENTRY {
    const char* lpszName; // null ends the map
    long lDispID;
};

struct AFX_DISPMAP {
    const AFX_DISPMAP* (*pfnGetBaseMap)();
    const AFX_DISPMAP_ENTRY* lpEntries;
};

struct AFX_INTERFACEMAP_ENTRY {
    const IID* piid;       // null ends the map
    const char* lpszPart;  // the implementation that answers it; "Dispatch" is the only one there is
};

struct AFX_INTERFACEMAP {
    const AFX_INTERFACEMAP* (*pfnGetBaseMap)();
    const AFX_INTERFACEMAP_ENTRY* pEntry;
};

namespace afx::ole {

// The map of a base class, or none when the base declares no map of its own (CCmdTarget,
// CDocument): the chain ends there.
template<typename Base>
const AFX_DISPMAP* StaticDispatchMap()
{
    if constexpr (requires { { &Base::dispatchMap } -> std::convertible_to<const AFX_DISPMAP*>; })
        return &Base::dispatchMap;
    else
        return nullptr;
}

template<typename Base>
const AFX_INTERFACEMAP* StaticInterfaceMap()
{
    if constexpr (requires { { &Base::interfaceMap } -> std::convertible_to<const AFX_INTERFACEMAP*>; })
        return &Base::interfaceMap;
    else
        return nullptr;
}

// The entry of a name in the map or its bases, compared without regard to case; null when none has it.
const AFX_DISPMAP_ENTRY* FindDispatchEntry(const AFX_DISPMAP* map, const char* name);
// The part that answers riid, or null. IUnknown and IDispatch are answered by every map.
const char* FindInterfacePart(const AFX_INTERFACEMAP* map, REFIID riid);

} // namespace afx::ole

#define DECLARE_DISPATCH_MAP()                                            \
private:                                                                  \
    static const AFX_DISPMAP_ENTRY s_dispatchEntries[];                    \
    static const AFX_DISPMAP* BaseDispatchMap();                      \
                                                                          \
public:                                                                   \
    static const AFX_DISPMAP dispatchMap;                                 \
                                                                          \
protected:                                                                \
    const AFX_DISPMAP* GetDispatchMap() const override;

#define BEGIN_DISPATCH_MAP(theClass, baseClass)                                                  \
    const AFX_DISPMAP* theClass::BaseDispatchMap() { return afx::ole::StaticDispatchMap<baseClass>(); } \
    const AFX_DISPMAP* theClass::GetDispatchMap() const { return &theClass::dispatchMap; }      \
    const AFX_DISPMAP theClass::dispatchMap = { &theClass::BaseDispatchMap, &theClass::s_dispatchEntries[0] }; \
    const AFX_DISPMAP_ENTRY theClass::s_dispatchEntries[] = {

#define END_DISPATCH_MAP() { nullptr, -1 } };

#define DECLARE_INTERFACE_MAP()                                           \
private:                                                                  \
    static const AFX_INTERFACEMAP_ENTRY s_interfaceEntries[];              \
    static const AFX_INTERFACEMAP* BaseInterfaceMap();                \
                                                                          \
public:                                                                   \
    static const AFX_INTERFACEMAP interfaceMap;                           \
                                                                          \
protected:                                                                \
    const AFX_INTERFACEMAP* GetInterfaceMap() const override;

#define BEGIN_INTERFACE_MAP(theClass, baseClass)                                                 \
    const AFX_INTERFACEMAP* theClass::BaseInterfaceMap() { return afx::ole::StaticInterfaceMap<baseClass>(); } \
    const AFX_INTERFACEMAP* theClass::GetInterfaceMap() const { return &theClass::interfaceMap; } \
    const AFX_INTERFACEMAP theClass::interfaceMap = { &theClass::BaseInterfaceMap, &theClass::s_interfaceEntries[0] }; \
    const AFX_INTERFACEMAP_ENTRY theClass::s_interfaceEntries[] = {

#define INTERFACE_PART(theClass, iid, localClass) { &(iid), #localClass },

#define END_INTERFACE_MAP() { nullptr, nullptr } };
