// Edit > Undo over the journal that the command line keeps too: the newest change to this machine,
// whoever made it, named in the item's text; and View > Refresh.

#include "list/ListTexts.h"
#include "list/PList.h"
#include "list/PlaceCategories.h"

#include "resource.h"

using namespace machine::startup;

namespace {

const char s_plainUndo[] = "&Undo\tCtrl+Z";

// "&Undo Disable of Updater\tCtrl+Z"; an entry's '&' is no mnemonic.
CString UndoText(const StartupSet::LastChange& change)
{
    using Kind = StartupSet::LastChange::Kind;
    const char* verb = nullptr;
    switch (change.kind) {
    case Kind::Added: verb = "Add"; break;
    case Kind::Removed: verb = "Remove"; break;
    case Kind::Disabled: verb = "Disable"; break;
    case Kind::Enabled: verb = "Enable"; break;
    case Kind::Unknown: return s_plainUndo;
    }
    CString what;
    if (change.names.size() == 1) {
        for (char c : change.names.front())
            what += c == '&' ? CString("&&") : CString(c);
    } else {
        what.Format("%zu programs", change.names.size());
    }
    return CString("&Undo ") + verb + " of " + what + "\tCtrl+Z";
}

} // namespace

BOOL CPList::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (nID == ID_EDIT_UNDO && nCode == CN_COMMAND) {
        StartupSet* set = ShownStartupSet();
        if (set == nullptr || !set->lastChange())
            return FALSE;
    }
    return CListView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CPList::OnUpdateUndo(CCmdUI* pCmdUI)
{
    StartupSet* set = ShownStartupSet();
    std::optional<StartupSet::LastChange> change = set ? set->lastChange() : std::nullopt;
    pCmdUI->SetText(change ? UndoText(*change) : CString(s_plainUndo));
    pCmdUI->Enable(change.has_value());
}

void CPList::OnUndo()
{
    StartupSet* set = ShownStartupSet();
    if (set == nullptr)
        return;
    if (Result<std::vector<std::string>> undone = set->undo(); !undone)
        MessageBox(WithReason("Error undoing the last change", undone.error()), NULL, MB_OK);
    ShowAgain();
}

void CPList::OnRefresh()
{
    HeldMachineNote(true);
    ShowAgain();
}
