#include "afx/ole/AfxDisp.h"

#include "win/ShellLink.h"

#include <strings.h>

const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace afx::ole {

const AFX_DISPMAP_ENTRY* FindDispatchEntry(const AFX_DISPMAP* map, const char* name)
{
    for (; map; map = map->pfnGetBaseMap()) {
        for (const AFX_DISPMAP_ENTRY* entry = map->lpEntries; entry->lpszName; ++entry) {
            if (strcasecmp(entry->lpszName, name) == 0)
                return entry;
        }
    }
    return nullptr;
}

const char* FindInterfacePart(const AFX_INTERFACEMAP* map, REFIID riid)
{
    if (riid == IID_IUnknown || riid == IID_IDispatch)
        return "Dispatch";
    for (; map; map = map->pfnGetBaseMap()) {
        for (const AFX_INTERFACEMAP_ENTRY* entry = map->pEntry; entry->piid; ++entry) {
            if (*entry->piid == riid)
                return entry->lpszPart;
        }
    }
    return nullptr;
}

} // namespace afx::ole
