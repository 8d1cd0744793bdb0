#include "list/PlaceCategories.h"

#include "win/MachineRootCheck.h"

#include <memory>
#include <string>

using namespace machine::startup;

namespace {

const char s_disabledTitle[] = "Disabled";

// A place of one profile of an offline Windows is named for that profile: "Run (alice)".
CString TitleOf(const EntryName& place)
{
    std::string title(place.place->title);
    if (!place.profile.empty()) {
        const std::string thisUser = "this user";
        if (std::size_t at = title.find(thisUser); at != std::string::npos)
            title.replace(at, thisUser.size(), place.profile);
        else
            title += " (" + place.profile + ")";
    }
    return CString(title);
}

bool ShownByTheFirstTwo(const EntryName& place, MachineKind kind)
{
    return place.profile.empty() && (place.place == &RegistryPlace(kind) || place.place == &StartupPlace(kind));
}

// Every category, whatever its place holds.
std::vector<PlaceCategory> AllCategories(StartupSet& set)
{
    std::vector<PlaceCategory> out;
    for (const EntryName& place : set.places())
        if (!ShownByTheFirstTwo(place, set.kind()))
            out.push_back({ TitleOf(place), place });
    out.push_back({ s_disabledTitle, {} });
    return out;
}

bool HoldsSomething(StartupSet& set, const PlaceCategory& category)
{
    if (!category.IsDisabled()) {
        Result<StartupSet::Listing> listing = set.list(category.place);
        return listing && !listing->entries.empty();
    }
    for (const Place* place : { &RegistryPlace(set.kind()), &StartupPlace(set.kind()) }) {
        Result<StartupSet::Listing> listing = set.list(EntryName{ place, {}, {} });
        if (listing)
            for (const Entry& entry : listing->entries)
                if (!entry.enabled)
                    return true;
    }
    return false;
}

} // namespace

StartupSet* ShownStartupSet()
{
    static std::unique_ptr<StartupSet> s_set;
    std::optional<std::filesystem::path> folder = currentMachineFolder();
    if (!folder)
        s_set.reset();
    else if (!s_set || s_set->folder() != *folder)
        s_set = std::make_unique<StartupSet>(*folder);
    return s_set.get();
}

const Place& RegistryPlace(MachineKind kind)
{
    return *findPlace(kind, "hklm-run");
}

const Place& StartupPlace(MachineKind kind)
{
    return startMenuStartUp(kind);
}

std::vector<PlaceCategory> ShownPlaceCategories()
{
    StartupSet* set = ShownStartupSet();
    if (!set)
        return {};
    std::vector<PlaceCategory> categories = AllCategories(*set);
    if (win::MachineRootIsOwn())
        std::erase_if(categories, [&](const PlaceCategory& category) { return !HoldsSomething(*set, category); });
    return categories;
}

std::optional<PlaceCategory> FindPlaceCategory(LPCSTR title)
{
    StartupSet* set = ShownStartupSet();
    if (!set)
        return std::nullopt;
    for (PlaceCategory& category : AllCategories(*set))
        if (category.title == title)
            return category;
    return std::nullopt;
}
