// The tables of places: where each place's key lies in each kind of registry file.

#include "machine/startup/Places.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace machine::startup;

TEST(Places, KeysLieWhereEachKindOfFileKeepsThem)
{
    // With `rootIsSoftware` true the expected paths start below Software, as `Wow6432Node\...`;
    // with false they keep the leading `Software\`. Both path functions get the same flag, so a
    // place and its disabled store are named from the same root.
    struct Case {
        MachineKind kind;
        const char* id;
        bool rootIsSoftware;
        std::u16string key;
        std::u16string disabled;
    } cases[] = {
        { MachineKind::WinePrefix, "hklm-run", false, u"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
          u"Software\\Pellomarch\\Disabled\\hklm-run" },
        { MachineKind::WinePrefix, "hklm-runonce-wow64", false, u"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
          u"Software\\Pellomarch\\Disabled\\hklm-runonce-wow64" },
        { MachineKind::WinePrefix, "hkcu-policies-run", false, u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run",
          u"Software\\Pellomarch\\Disabled\\hkcu-policies-run" },
        // The SOFTWARE hive's root is HKLM\Software itself.
        { MachineKind::WindowsInstallation, "hklm-run-wow64", true, u"Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
          u"Pellomarch\\Disabled\\hklm-run-wow64" },
        { MachineKind::WindowsInstallation, "hkcu-runonce", false, u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
          u"Software\\Pellomarch\\Disabled\\hkcu-runonce" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const Place* place = findPlace(c.kind, c.id);
        // Stops the test at an id the table lacks, since the pointer is dereferenced below.
        ASSERT_TRUE(place);
        EXPECT_EQ(keyPath(*place, c.rootIsSoftware), c.key);
        // The store key ends in the place's id and lies outside Wow6432Node even for a wow64
        // place, so the id alone keeps two stores apart.
        EXPECT_EQ(disabledKeyPath(*place, c.rootIsSoftware), c.disabled);
    }
}

TEST(Places, EachIdOnceWithATitleAndOnlyFolderPlacesWithoutAKey)
{
    for (MachineKind kind : { MachineKind::WinePrefix, MachineKind::WindowsInstallation }) {
        // Fresh sets for each kind: an id may stand in both tables, as hklm-run does, but not
        // twice in one.
        std::set<std::string_view> ids, titles;
        for (const Place& place : places(kind)) {
            SCOPED_TRACE(place.id);
            EXPECT_TRUE(ids.insert(place.id).second);
            EXPECT_TRUE(titles.insert(place.title).second);
            // Comparing the two flags catches both errors, a folder with a key and a registry
            // place without one.
            EXPECT_EQ(place.isFolder(), place.key.empty());
            EXPECT_EQ(place.id.find_first_of("/@"), std::string_view::npos) << "ids stand before '@' and '/' in entry names";
        }
    }
    // Wine 8 does not read the user's policy key.
    ASSERT_TRUE(findPlace(MachineKind::WinePrefix, "hkcu-policies-run"));
    // The place stays in the table though nothing there runs, so its entries can still be named,
    // listed and disabled.
    EXPECT_EQ(findPlace(MachineKind::WinePrefix, "hkcu-policies-run")->runs, Runs::Never);
    // An id that the kind's table does not hold gives null.
    EXPECT_FALSE(findPlace(MachineKind::WindowsInstallation, "hklm-runservices"));
}

} // namespace
