// The categories after the first three: the entries of one place, enabled and disabled, or the
// disabled entries of the Run key and the StartUp folder; and Add and Remove there, with the
// dialog, the question and the boxes of the first two, through the startup set.

#include "list/PList.h"
#include "list/ListTexts.h"
#include "list/PlaceCategories.h"
#include "list/PlaceRows.h"

#include "tree/PTree.h"

using namespace machine::startup;

namespace {

// The entries of a category, in the order the startup set lists them.
Result<std::vector<Entry>> EntriesOf(StartupSet& set, const PlaceCategory& category)
{
    std::vector<Entry> out;
    std::vector<EntryName> places { category.place };
    if (category.IsDisabled())
        places = { EntryName { &RegistryPlace(set.kind()), {}, {} }, EntryName { &StartupPlace(set.kind()), {}, {} } };
    for (const EntryName& place : places) {
        Result<StartupSet::Listing> listing = set.list(place);
        if (!listing)
            return Failure { listing.error() };
        if (!listing->problems.empty())
            return Failure { listing->problems.front() };
        for (Entry& entry : listing->entries)
            if (!category.IsDisabled() || !entry.enabled)
                out.push_back(std::move(entry));
    }
    return out;
}

CString RowName(const Entry& entry, const PlaceCategory& category)
{
    // In "Disabled" every row is; elsewhere a disabled one is marked, as the list draws no grey.
    return CString(entry.name) + (entry.enabled || category.IsDisabled() ? "" : " (disabled)");
}

// A command line Windows takes whole for the program's path: quoted where it holds a blank.
std::string CommandOf(LPCSTR path)
{
    const std::string command(path);
    return command.find(' ') == std::string::npos ? command : '"' + command + '"';
}

} // namespace

BOOL CPList::FillFromPlaceCategory()
{
    std::optional<PlaceCategory> category = FindPlaceCategory(m_category);
    StartupSet* set = ShownStartupSet();
    if (!category || set == nullptr)
        return FALSE;
    m_rows->Learn({});
    Result<std::vector<Entry>> entries = EntriesOf(*set, *category);
    if (!entries) {
        MessageBox(WithReason("Error opening the registry", entries.error()), NULL, MB_OK);
        return TRUE;
    }
    int position = 0;
    for (Entry& entry : *entries) {
        if (!AddEntry(position, RowName(entry, *category), entry.command.c_str()))
            continue;
        m_rows->Add(std::move(entry));
        ++position;
    }
    return TRUE;
}

void CPList::AddToPlaceCategory()
{
    std::optional<PlaceCategory> category = FindPlaceCategory(m_category);
    StartupSet* set = ShownStartupSet();
    if (!category || category->IsDisabled() || set == nullptr)
        return;
    CFileDialog dialog(TRUE, NULL, NULL, 0, NULL, NULL);
    CString title = "Add Program to " + category->title;
    dialog.m_ofn.lpstrInitialDir = "c:\\";
    dialog.m_ofn.lpstrTitle = title;
    if (dialog.DoModal() != IDOK)
        return;
    CString name = dialog.GetFileTitle();
    if (name.IsEmpty())
        return;
    EntryName entry = category->place;
    if (entry.place->isFolder()) {
        entry.name = (name + ".Lnk").str();
        // As in the StartUp folder: a link that cannot be made says nothing, and the list shows
        // the folder as it is.
        set->add(entry, CommandOf(dialog.m_ofn.lpstrFile));
        ShowAgain();
        return;
    }
    // A value of that name goes first, as a Run value is replaced without a question.
    entry.name = name.str();
    if (Result<std::vector<Entry>> there = EntriesOf(*set, *category))
        for (const Entry& old : *there)
            if (old.name == entry.name) {
                set->remove({ entry });
                break;
            }
    Result<StartupSet::Done> added = set->add(entry, dialog.m_ofn.lpstrFile);
    if (!added) {
        MessageBox(WithReason("Error saving data", added.error()), NULL, MB_OK);
        return;
    }
    MessageBox("Program was successfully added.", NULL, MB_OK);
    ShowAgain();
}

void CPList::RemoveFromPlaceCategory()
{
    std::optional<PlaceCategory> category = FindPlaceCategory(m_category);
    StartupSet* set = ShownStartupSet();
    CListCtrl& list = GetListCtrl();
    if (!category || set == nullptr || list.GetSelectedCount() == 0)
        return;
    if (MessageBox(kRemoveQuestion, NULL, MB_YESNO) != IDYES)
        return;
    std::vector<EntryName> entries;
    bool files = false;
    for (int item = list.GetNextItem(-1, LVNI_SELECTED); item != -1; item = list.GetNextItem(item, LVNI_SELECTED))
        if (const Entry* entry = RowEntry(item)) {
            entries.push_back({ entry->place, entry->profile, entry->name });
            files = files || entry->place->isFolder();
        }
    // One change, which one undo takes back; what failed is said once, with why.
    if (Result<StartupSet::Done> removed = set->remove(entries); !removed)
        MessageBox(WithReason(files ? "Error 01" : "Error", removed.error()), NULL, MB_OK);
    ShowAgain();
}

const Entry* CPList::RowEntry(int row)
{
    if (!m_rows->known()) {
        StartupSet* set = ShownStartupSet();
        const bool registry = m_category == "Registry", startup = m_category == "Startup";
        if (set == nullptr || !(registry || startup))
            return nullptr;
        const Place& place = registry ? RegistryPlace(set->kind()) : StartupPlace(set->kind());
        std::vector<Entry> listed;
        if (Result<StartupSet::Listing> listing = set->list(EntryName { &place, {}, {} }))
            listed = std::move(listing->entries);
        // Each row is the enabled entry of its name; one the set did not list is known by its
        // place and name alone.
        std::vector<PlaceRows::Row> rows;
        CListCtrl& list = GetListCtrl();
        for (int i = 0; i < list.GetItemCount(); ++i) {
            PlaceRows::Row found;
            found.entry.place = &place;
            found.entry.name = list.GetItemText(i, 0).str();
            for (const Entry& entry : listed)
                if (entry.enabled && entry.name == found.entry.name)
                    found = { entry, true };
            // A Run value's data is its command; a StartUp file's second column is its name.
            if (!found.listed && registry)
                found.entry.command = list.GetItemText(i, 1).str();
            rows.push_back(std::move(found));
        }
        m_rows->Learn(std::move(rows));
    }
    const PlaceRows::Row* found = m_rows->at(row);
    return found ? &found->entry : nullptr;
}

// The category shown, read again, and the tree's place categories brought up to date.
void CPList::ShowAgain()
{
    CString category = m_category;
    ShowCategory(category);
    CPTree::UpdatePlaceCategories(GetDocument());
}
