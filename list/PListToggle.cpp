// Disable and Enable: the selected rows' entries moved out of the places Wine and Windows read,
// into the disabled store the command line uses too, and back.

#include "list/ListTexts.h"
#include "list/PList.h"
#include "list/PlaceCategories.h"

using namespace machine::startup;

namespace {

// The rows of the entries changed, where the category still shows them (marked), selected again,
// so that the other command takes the change back at once.
void SelectAgain(CPList& view, const std::vector<EntryName>& entries)
{
    CListCtrl& list = view.GetListCtrl();
    bool focused = false;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        const Entry* entry = view.RowEntry(row);
        for (const EntryName& changed : entries)
            if (entry && entry->place == changed.place && entry->profile == changed.profile && entry->name == changed.name) {
                list.SetItemState(row, LVIS_SELECTED | (focused ? 0 : LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
                focused = true;
            }
    }
}

} // namespace

void CPList::OnDisable()
{
    SetSelectedEnabled(false);
}

void CPList::OnEnable()
{
    SetSelectedEnabled(true);
}

void CPList::OnUpdateDisable(CCmdUI* pCmdUI)
{
    // The list hears of no change of its selection; this update, which the menu bar's pass runs
    // after each event, keeps the status bar's text of the selected rows.
    KeepSelectionStatus();
    pCmdUI->Enable(SelectionHas(true));
}

void CPList::OnUpdateEnable(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(SelectionHas(false));
}

// Whether a selected row stands for an entry that is `enabled`, and so can be switched.
BOOL CPList::SelectionHas(bool enabled)
{
    CListCtrl& list = GetListCtrl();
    for (int item = list.GetNextItem(-1, LVNI_SELECTED); item != -1; item = list.GetNextItem(item, LVNI_SELECTED))
        if (const Entry* entry = RowEntry(item); entry && entry->enabled == enabled)
            return TRUE;
    return FALSE;
}

// The rows already as asked are left out; the rest are one change, which one undo takes back.
void CPList::SetSelectedEnabled(bool enabled)
{
    StartupSet* set = ShownStartupSet();
    CListCtrl& list = GetListCtrl();
    std::vector<EntryName> entries;
    for (int item = list.GetNextItem(-1, LVNI_SELECTED); item != -1; item = list.GetNextItem(item, LVNI_SELECTED))
        if (const Entry* entry = RowEntry(item); entry && entry->enabled != enabled)
            entries.push_back({ entry->place, entry->profile, entry->name });
    if (set == nullptr || entries.empty())
        return;
    if (Result<StartupSet::Done> done = set->setEnabled(entries, enabled); !done)
        MessageBox(WithReason(enabled ? "Error enabling the programs" : "Error disabling the programs", done.error()), NULL, MB_OK);
    ShowAgain();
    SelectAgain(*this, entries);
}
