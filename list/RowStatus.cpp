// The status bar's text for the selected row: whether and when Wine (or Windows) runs it, and
// whether the program it starts is there. The message area shows it in place of the idle text,
// and a prompt of a menu item or a button still comes first.

#include "list/PList.h"
#include "list/PlaceCategories.h"

#include "afx/Afx.h"

using namespace machine::startup;

namespace {

CString WhenItRuns(const Entry& entry, MachineKind kind)
{
    // "Disabled" holds the entries of two categories: the row says which one Enable returns it to.
    if (!entry.enabled && entry.place == &RegistryPlace(kind))
        return "disabled from Registry, so it does not start";
    if (!entry.enabled && entry.place == &StartupPlace(kind))
        return "disabled from Startup, so it does not start";
    if (!entry.enabled)
        return "disabled, so it does not start";
    switch (entry.runs) {
    case Runs::SessionStart: return "runs at each start of the prefix's Wine session";
    case Runs::Wineboot: return "runs at a plain wineboot";
    case Runs::Logon: return "runs at each logon";
    case Runs::LogonOnce: return "runs once, at the next logon";
    case Runs::Never: break;
    }
    const char* system = kind == MachineKind::WinePrefix ? "Wine" : "Windows";
    if (entry.place->runs == Runs::Never)
        return CString("never runs: ") + system + " does not read this place";
    return CString("never runs: ") + system + " does not start a value of type " + CString(entry.type);
}

CString WhetherItIsThere(const Entry& entry)
{
    // The Path column shows the command already; only a missing program is named, after the word
    // that matters, so that a narrow message area still shows it.
    if (entry.target.empty())
        return "it names no program";
    if (entry.targetExists)
        return "its program is there";
    return "its program is missing: " + CString(entry.target);
}

} // namespace

CString CPList::SelectionStatus()
{
    CListCtrl& list = GetListCtrl();
    const UINT count = list.GetSelectedCount();
    if (count > 1) {
        CString text;
        text.Format("%u programs selected", count);
        return text;
    }
    StartupSet* set = ShownStartupSet();
    const Entry* entry = count == 1 ? RowEntry(list.GetNextItem(-1, LVNI_SELECTED)) : nullptr;
    if (entry == nullptr || set == nullptr)
        return count == 0 ? HeldMachineNote() : CString();
    CString text = CString(entry->name) + ": " + WhenItRuns(*entry, set->kind());
    // A row of "Registry" or "Startup" that the startup set did not list is known by its name only.
    if (!entry->target.empty() || !entry->command.empty())
        text += "; " + WhetherItIsThere(*entry);
    return text;
}

// Only the idle text, or this list's own text, is replaced: a prompt or the help mode's text stays.
void CPList::KeepSelectionStatus()
{
    CFrameWnd* pFrame = GetParentFrame();
    CStatusBar* pBar = pFrame != nullptr ? DYNAMIC_DOWNCAST(CStatusBar, pFrame->GetMessageBar()) : nullptr;
    if (pBar == nullptr)
        return;
    CString idle;
    pFrame->GetMessageString(AFX_IDS_IDLEMESSAGE, idle);
    const CString shown = pBar->GetPaneText(0);
    if (shown != idle && shown != m_statusShown)
        return;
    const CString wanted = SelectionStatus();
    const CString text = wanted.IsEmpty() ? idle : wanted;
    if (text != shown)
        pFrame->SetMessageText(text);
    m_statusShown = wanted;
}
