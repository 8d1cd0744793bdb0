#include "ResourceData.h"

namespace afx::res {

namespace {

// Constant-initialised, so registrars that run before this unit's own initialisers find it ready.
const Module* g_module = nullptr;

template <typename T> const T* findById(const T* items, unsigned count, unsigned id)
{
    for (unsigned i = 0; items && i < count; ++i) {
        if (items[i].id == id)
            return &items[i];
    }
    return nullptr;
}

} // namespace

void RegisterModule(const Module* module) { g_module = module; }

const Module* CurrentModule() { return g_module; }

const StringEntry* FindString(unsigned id)
{
    return g_module ? findById(g_module->strings, g_module->stringCount, id) : nullptr;
}

const Menu* FindMenu(unsigned id) { return g_module ? findById(g_module->menus, g_module->menuCount, id) : nullptr; }

const AccelTable* FindAccelerators(unsigned id)
{
    return g_module ? findById(g_module->accelerators, g_module->acceleratorCount, id) : nullptr;
}

const ToolBar* FindToolBar(unsigned id)
{
    return g_module ? findById(g_module->toolbars, g_module->toolbarCount, id) : nullptr;
}

const FileResource* FindBitmap(unsigned id)
{
    return g_module ? findById(g_module->bitmaps, g_module->bitmapCount, id) : nullptr;
}

const FileResource* FindIcon(unsigned id) { return g_module ? findById(g_module->icons, g_module->iconCount, id) : nullptr; }

const Dialog* FindDialog(unsigned id) { return g_module ? findById(g_module->dialogs, g_module->dialogCount, id) : nullptr; }

const VersionInfo* FindVersion(unsigned id)
{
    return g_module ? findById(g_module->versions, g_module->versionCount, id) : nullptr;
}

} // namespace afx::res
