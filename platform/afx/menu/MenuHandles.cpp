#include "afx/menu/CMenu.h"
#include "afx/menu/MenuWidgets.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace afx::detail {
namespace {

const char* kHandle = "afxMenuHandle";

struct MenuEntry {
    QPointer<QWidget> widget;
    CMenu* attached = nullptr;
    std::unique_ptr<CMenu> temporary;
};

struct MenuTable {
    // The library's own objects must not take their menus with them when the process ends.
    ~MenuTable()
    {
        for (auto& [hMenu, entry] : entries) {
            if (entry.temporary)
                entry.temporary->m_hMenu = nullptr;
        }
    }

    std::unordered_map<HMENU, MenuEntry> entries;
    // Never reused, so a handle kept after its menu went names nothing rather than another menu.
    std::uintptr_t next = 0x2000;
};

MenuTable& table()
{
    static MenuTable t;
    return t;
}

void forget(HMENU hMenu)
{
    auto& entries = table().entries;
    auto it = entries.find(hMenu);
    if (it == entries.end())
        return;
    if (it->second.temporary)
        it->second.temporary->m_hMenu = nullptr; // the menu is gone: nothing left to destroy
    entries.erase(it);
}

} // namespace

HMENU HandleOfMenu(QWidget* menu)
{
    if (!menu)
        return nullptr;
    const QVariant known = menu->property(kHandle);
    if (known.isValid())
        return reinterpret_cast<HMENU>(known.value<quintptr>());
    auto& t = table();
    const auto hMenu = reinterpret_cast<HMENU>(t.next);
    t.next += 0x10;
    t.entries[hMenu].widget = menu;
    menu->setProperty(kHandle, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(hMenu)));
    QObject::connect(menu, &QObject::destroyed, [hMenu] { forget(hMenu); });
    return hMenu;
}

QWidget* MenuOfHandle(HMENU hMenu)
{
    auto& entries = table().entries;
    auto it = entries.find(hMenu);
    return it == entries.end() ? nullptr : it->second.widget.data();
}

CMenu* TemporaryMenu(HMENU hMenu)
{
    auto& entries = table().entries;
    auto it = entries.find(hMenu);
    if (it == entries.end() || !it->second.widget)
        return nullptr;
    if (!it->second.temporary) {
        it->second.temporary = std::make_unique<CMenu>();
        it->second.temporary->m_hMenu = hMenu;
    }
    return it->second.temporary.get();
}

CMenu* AttachedMenu(HMENU hMenu)
{
    auto& entries = table().entries;
    auto it = entries.find(hMenu);
    return it == entries.end() ? nullptr : it->second.attached;
}

void SetAttachedMenu(HMENU hMenu, CMenu* pMenu)
{
    auto& entries = table().entries;
    if (auto it = entries.find(hMenu); it != entries.end())
        it->second.attached = pMenu;
}

} // namespace afx::detail
