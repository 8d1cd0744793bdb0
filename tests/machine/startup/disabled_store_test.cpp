// An entry that stands both in its place and in the disabled store: a disable or an enable never
// overwrites the other copy. Where the two are the same bytes (a move across file systems cut short
// after its copy was in place) the move finishes and the copy it leaves is the only one; otherwise
// it is refused and both are kept.

#include "machine/registry/RegistryFile.h"
#include "machine/registry/RegistryStore.h"
#include "machine/startup/RegistryData.h"
#include "StartupFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace machine::startup;
using startup_testing::StartUp;
using startup_testing::StartupSetTest;
using testing_support::readFile;
using testing_support::writeFile;

const std::string LinkBytes("L\0\0\0 some link bytes", 21);

class DoubledEntry : public StartupSetTest {
protected:
    fs::path live() const { return prefix() / StartUp / "Tool.lnk"; }
    fs::path stored() const { return prefix() / "pellomarch-disabled/user-startup/Tool.lnk"; }
};

TEST_F(DoubledEntry, AnEnableOfTheSameBytesInBothPlacesRemovesOnlyTheStoredCopy)
{
    writeFile(stored(), LinkBytes);
    StartupSet set(prefix());
    auto enabled = set.setEnabled({ name("user-startup/Tool.lnk") }, true);
    ASSERT_TRUE(enabled) << enabled.error();
    EXPECT_EQ(readFile(live()), LinkBytes);
    EXPECT_FALSE(fs::exists(stored()));
    EXPECT_FALSE(fs::exists(prefix() / "pellomarch-disabled"));
    // And undo makes it disabled again, as the enable found it.
    auto undone = set.undo();
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ(readFile(stored()), LinkBytes);
    EXPECT_FALSE(fs::exists(live()));
}

TEST_F(DoubledEntry, ADisableOfTheSameBytesInBothPlacesRemovesOnlyTheLiveCopy)
{
    writeFile(stored(), LinkBytes);
    StartupSet set(prefix());
    auto disabled = set.setEnabled({ name("user-startup/Tool.lnk") }, false);
    ASSERT_TRUE(disabled) << disabled.error();
    EXPECT_EQ(readFile(stored()), LinkBytes);
    EXPECT_FALSE(fs::exists(live()));
}

TEST_F(DoubledEntry, OtherBytesInTheOtherPlaceAreNeverOverwritten)
{
    writeFile(stored(), "the stored link, other bytes");
    const auto before = testing_support::folderContents(prefix());
    StartupSet set(prefix());
    for (bool enabled : { false, true }) {
        auto moved = set.setEnabled({ name("user-startup/Tool.lnk") }, enabled);
        ASSERT_FALSE(moved);
        EXPECT_NE(moved.error().find("exists already"), std::string::npos) << moved.error();
    }
    EXPECT_EQ(readFile(live()), LinkBytes);
    EXPECT_EQ(readFile(stored()), "the stored link, other bytes");
    auto now = testing_support::folderContents(prefix());
    EXPECT_EQ(now, before);
}

// A value of the name in the disabled key already: the disable is refused and both are kept.
TEST_F(DoubledEntry, ADisableOfAValueWhoseNameIsStoredAlreadyKeepsBoth)
{
    machine::RegistryStore store(prefix() / "system.reg");
    ASSERT_EQ(store.update([](machine::RegistryFile& file) {
        file.createKey(u"Software\\Pellomarch\\Disabled\\hklm-run", u"", machine::RegistryTime::now());
        return file.setValue(u"Software\\Pellomarch\\Disabled\\hklm-run", { u"Agent", 1, textData("C:\\stored.exe") },
                             machine::RegistryTime::now());
    }),
              machine::RegistryStore::Status::Ok);
    const std::string before = readFile(prefix() / "system.reg");
    StartupSet set(prefix());
    auto disabled = set.setEnabled({ name("hklm-run/Agent") }, false);
    ASSERT_FALSE(disabled);
    EXPECT_NE(disabled.error().find("already"), std::string::npos) << disabled.error();
    EXPECT_EQ(readFile(prefix() / "system.reg"), before);
}

} // namespace
