// The main frame's Machine menu: the machines of this user, the one shown checked and named in the
// caption. Choosing one shows it as a start would.

#include "app/MainFrm.h"

#include "app/MachineList.h"
#include "app/MachineSwitch.h"
#include "resource.h"
#include "win/MachineChoice.h"
#include "win/MachineRootCheck.h"

#include <utility>
#include <vector>

namespace {

// The machines the frame's menu lists, found as the frame was loaded; their commands are
// ID_MACHINE_FIRST onwards, in this order.
std::vector<CMachineEntry> s_machines;

const CMachineEntry* machineOf(UINT nID)
{
    const UINT index = nID - ID_MACHINE_FIRST;
    return nID >= ID_MACHINE_FIRST && index < s_machines.size() ? &s_machines[index] : nullptr;
}

CString loaded(UINT nID)
{
    CString text;
    text.LoadString(nID);
    return text;
}

// The popup that holds the View menu's first item, found by command as the menu may grow.
int viewMenuPosition(CMenu* pBar)
{
    for (int i = 0; i < pBar->GetMenuItemCount(); ++i) {
        CMenu* pPopup = pBar->GetSubMenu(i);
        if (pPopup && pPopup->GetMenuState(ID_VIEW_TOOLBAR, MF_BYCOMMAND) != 0xFFFFFFFF)
            return i;
    }
    return -1;
}

} // namespace

// Also says, once and before the window shows, what the start found of the machine chosen last.
// A frame that automation clients drive is never shown: it gets no menu and has nothing to tell.
void CMainFrame::AddMachineMenu()
{
    if (!AfxOleGetUserCtrl())
        return;
    if (CString notice = win::TakeMachineRootNotice().c_str(); !notice.IsEmpty())
        MessageBox(notice);
    CMenu* pBar = GetMenu();
    const int view = pBar ? viewMenuPosition(pBar) : -1;
    if (view < 0)
        return;
    s_machines = FindMachines();
    if (s_machines.size() > ID_MACHINE_LAST - ID_MACHINE_FIRST + 1)
        s_machines.resize(ID_MACHINE_LAST - ID_MACHINE_FIRST + 1);
    CMenu machines;
    machines.CreatePopupMenu();
    for (UINT i = 0; i < s_machines.size(); ++i)
        machines.AppendMenu(MF_STRING, ID_MACHINE_FIRST + i, MenuTextOf(s_machines[i]));
    machines.AppendMenu(MF_SEPARATOR);
    machines.AppendMenu(MF_STRING, ID_MACHINE_OPEN, loaded(IDS_MACHINE_OPEN_ITEM));
    pBar->InsertMenu(static_cast<UINT>(view + 1), MF_BYPOSITION | MF_POPUP,
                     reinterpret_cast<UINT_PTR>(machines.Detach()), loaded(IDS_MACHINE_MENU));
    DrawMenuBar();
}

// The program's own machine keeps the program's caption; any other is named after it.
void CMainFrame::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    const int shown = ShownMachine(s_machines);
    if (win::MachineRootIsOwn() || shown < 0) {
        CFrameWnd::OnUpdateFrameTitle(bAddToTitle);
        return;
    }
    SetWindowText(m_strTitle + " - " + s_machines[static_cast<size_t>(shown)].m_name);
}

void CMainFrame::GetMessageString(UINT nID, CString& rMessage) const
{
    const CMachineEntry* machine = machineOf(nID);
    if (!machine) {
        CFrameWnd::GetMessageString(nID, rMessage);
        return;
    }
    rMessage.Format(loaded(IDS_MACHINE_PROMPT), static_cast<LPCTSTR>(machine->m_name));
}

void CMainFrame::OnUpdateMachine(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(static_cast<int>(pCmdUI->m_nID - ID_MACHINE_FIRST) == ShownMachine(s_machines) ? 1 : 0);
}

// The machine chosen, shown once the command that chose it has returned: showing it closes this
// frame with its menus, which the menu that sent the command is still working in, and a box the
// new window shows as it starts runs the events that would destroy them under it.
namespace {

struct ChosenMachine {
    CString folder;
    bool remember = false;
};
ChosenMachine s_chosen;

void showLater(CFrameWnd* pFrame, const CString& folder, bool remember)
{
    s_chosen = { folder, remember };
    pFrame->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MACHINE_SHOW_CHOSEN), 0), 0);
}

} // namespace

// The machine shown already stays as it is.
void CMainFrame::OnMachine(UINT nID)
{
    const CMachineEntry* machine = machineOf(nID);
    if (machine && static_cast<int>(nID - ID_MACHINE_FIRST) != ShownMachine(s_machines))
        showLater(this, CString(machine->m_folder), false);
}

void CMainFrame::OnMachineShowChosen()
{
    const ChosenMachine chosen = std::exchange(s_chosen, {});
    if (!chosen.folder.IsEmpty() && ShowMachine(chosen.folder) && chosen.remember)
        RememberOpenedMachine(chosen.folder);
}

void CMainFrame::OnMachineOpen()
{
    CString title = loaded(ID_MACHINE_OPEN);
    title = title.Mid(title.Find('\n') + 1);
    CFolderPickerDialog picker;
    picker.m_ofn.lpstrTitle = title;
    if (picker.DoModal() != IDOK)
        return;
    showLater(this, picker.GetFolderPath(), true);
}
