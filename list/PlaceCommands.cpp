#include "list/PlaceCommands.h"

#include "resource.h"

#include <vector>

namespace {

constexpr UINT NoItem = 0xFFFFFFFF;

// The popups of IDR_PLACES.
enum { FileItems, ViewItems, ContextMenu };

// The popup of the menu bar that holds the command, and the command's place in it.
CMenu* PopupHolding(CMenu& bar, UINT nID, int& position)
{
    for (int i = 0; i < bar.GetMenuItemCount(); ++i) {
        CMenu* popup = bar.GetSubMenu(i);
        if (popup == nullptr)
            continue;
        for (int j = 0; j < popup->GetMenuItemCount(); ++j)
            if (popup->GetMenuItemID(j) == nID) {
                position = j;
                return popup;
            }
    }
    return nullptr;
}

// The items of `from` into `to` from `position` on (-1: at its end).
void CopyItems(CMenu& from, CMenu& to, int position)
{
    for (int i = 0; i < from.GetMenuItemCount(); ++i) {
        const UINT nID = from.GetMenuItemID(i);
        CString text;
        from.GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
        const UINT flags = MF_BYPOSITION | (nID == 0 ? MF_SEPARATOR : MF_STRING);
        const UINT at = position < 0 ? static_cast<UINT>(-1) : static_cast<UINT>(position + i);
        to.InsertMenu(at, flags, nID, nID == 0 ? nullptr : static_cast<LPCTSTR>(text));
    }
}

void AddKeys(CFrameWnd* pFrame)
{
    std::vector<ACCEL> keys(static_cast<size_t>(CopyAcceleratorTable(pFrame->m_hAccelTable, nullptr, 0)));
    if (!keys.empty())
        CopyAcceleratorTable(pFrame->m_hAccelTable, keys.data(), static_cast<int>(keys.size()));
    keys.push_back({ FVIRTKEY | FCONTROL, 'D', ID_PROGRAM_DISABLE });
    keys.push_back({ FVIRTKEY | FCONTROL, 'E', ID_PROGRAM_ENABLE });
    keys.push_back({ FVIRTKEY, static_cast<WORD>(VK_F5), ID_VIEW_REFRESH });
    if (HACCEL table = CreateAcceleratorTable(keys.data(), static_cast<int>(keys.size()))) {
        if (pFrame->m_hAccelTable)
            DestroyAcceleratorTable(pFrame->m_hAccelTable);
        pFrame->m_hAccelTable = table;
    }
}

} // namespace

void AddPlaceCommands(CFrameWnd* pFrame)
{
    CMenu* bar = pFrame->GetMenu();
    CMenu places;
    if (bar == nullptr || bar->GetMenuState(ID_PROGRAM_DISABLE, MF_BYCOMMAND) != NoItem || !places.LoadMenu(IDR_PLACES))
        return;
    int position = 0;
    if (CMenu* file = PopupHolding(*bar, ID_PROGRAM_REMOVE, position))
        CopyItems(*places.GetSubMenu(FileItems), *file, position + 1);
    if (CMenu* view = PopupHolding(*bar, ID_VIEW_STATUS_BAR, position))
        CopyItems(*places.GetSubMenu(ViewItems), *view, -1);
    pFrame->DrawMenuBar();
    AddKeys(pFrame);
    // The selected row's status may be longer than the window is wide: the message area then
    // shows what fits, rather than widening the window.
    if (CStatusBar* pBar = DYNAMIC_DOWNCAST(CStatusBar, pFrame->GetMessageBar())) {
        UINT nID = 0, nStyle = 0;
        int cxWidth = 0;
        pBar->GetPaneInfo(0, nID, nStyle, cxWidth);
        pBar->SetPaneInfo(0, nID, nStyle, 0);
    }
}

CMenu* LoadListContextMenu(CMenu& menu)
{
    return menu.LoadMenu(IDR_PLACES) ? menu.GetSubMenu(ContextMenu) : nullptr;
}
