// The startup set of a Wine prefix made by the test, through the face every front end uses: a
// change of several entries is one change for undo, a disable and an enable leave the prefix as it
// was, every record is on disk before its change, and records keep what their change put there.

#include "machine/files/ContentDigest.h"
#include "machine/journal/ChangeRecords.h"
#include "machine/journal/RemovalJournal.h"
#include "machine/registry/RegistryFile.h"
#include "machine/registry/RegistryStore.h"
#include "machine/registry/RegistryTypes.h"
#include "machine/startup/ChangeJournal.h"
#include "machine/startup/StartupSet.h"
#include "HiveFixture.h"
#include "StartupFixture.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <regex>

namespace {

namespace fs = std::filesystem;
using namespace machine::startup;
using startup_testing::StartupSetTest;
using startup_testing::StartUp;
using testing_support::readFile;
using testing_support::writeFile;

// A registry file's text without the time stamps a change of a key gives it.
std::string withoutTimes(std::string text)
{
    text = std::regex_replace(text, std::regex("\\] [0-9]+\n"), "]\n");
    return std::regex_replace(text, std::regex("#time=[0-9a-f]+\n"), "");
}

TEST_F(StartupSetTest, SeveralEntriesAreOneChangeThatUndoTakesBackWhole)
{
    const auto links = testing_support::folderContents(prefix() / StartUp);
    StartupSet set(prefix());
    auto done = set.setEnabled({ name("hklm-run/agent"), name("hklm-runonce/Once"), name("hkcu-policies-run/Rule"), name("user-startup/tool.lnk") },
                               false);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->action, "disabled");
    EXPECT_EQ(done->entries, (std::vector<std::string> { "hklm-run/agent", "hklm-runonce/Once", "hkcu-policies-run/Rule", "user-startup/tool.lnk" }));
    auto listed = set.list();
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->entries.size(), 4u);
    for (const Entry& entry : listed->entries) {
        EXPECT_FALSE(entry.enabled) << entry.reference();
        EXPECT_EQ(entry.runs, Runs::Never) << entry.reference();
    }
    const auto groups = journalledOf<machine::changes::ChangeGroup>();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].members.size(), 4u);
    EXPECT_EQ(journalledOf<machine::changes::ValueMoved>().size(), 3u);

    auto undone = set.undo();
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ(undone->size(), 4u) << "a line for each part";
    EXPECT_EQ(testing_support::folderContents(prefix() / StartUp), links);
    listed = set.list();
    ASSERT_TRUE(listed);
    for (const Entry& entry : listed->entries)
        EXPECT_TRUE(entry.enabled) << entry.reference();
    EXPECT_FALSE(fs::exists(prefix() / "pellomarch-disabled"));
    auto again = set.undo();
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().find("no change"), std::string::npos) << again.error();
}

// Our own keys and folders go once empty: the registry files are as they were but for the time
// stamps of the keys changed, and the folders byte for byte.
TEST_F(StartupSetTest, ADisableAndAnEnableLeaveThePrefixAsItWas)
{
    const std::string system = readFile(prefix() / "system.reg"), user = readFile(prefix() / "user.reg");
    const auto folders = testing_support::folderContents(prefix() / "drive_c");
    StartupSet set(prefix());
    const std::vector<EntryName> entries { name("hklm-run/Agent"), name("hkcu-policies-run/Rule"), name("user-startup/Tool.lnk") };
    ASSERT_TRUE(set.setEnabled(entries, false));
    EXPECT_NE(readFile(prefix() / "system.reg").find("Pellomarch"), std::string::npos);
    auto enabled = set.setEnabled(entries, true);
    ASSERT_TRUE(enabled) << enabled.error();
    EXPECT_EQ(enabled->action, "enabled");
    EXPECT_EQ(withoutTimes(readFile(prefix() / "system.reg")), withoutTimes(system));
    EXPECT_EQ(withoutTimes(readFile(prefix() / "user.reg")), withoutTimes(user));
    EXPECT_EQ(testing_support::folderContents(prefix() / "drive_c"), folders);
    EXPECT_FALSE(fs::exists(prefix() / "pellomarch-disabled"));
}

// A move through a running server whose Wine process ended between the copy and the deletion
// leaves the value in both keys; the next change settles it by the journal, or leaves what no
// record explains.
TEST_F(StartupSetTest, AMoveLeftHalfDoneIsFinishedOrTakenBackByTheNextChange)
{
    using machine::RegistryValue;
    const std::u16string run = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::u16string kept = u"Software\\Pellomarch\\Disabled\\hklm-run";
    auto sz = [](std::u16string_view text) {
        std::vector<std::uint8_t> data;
        for (char16_t c : text)
            data.insert(data.end(), { static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8) });
        data.insert(data.end(), { 0, 0 });
        return data;
    };
    enum class Journal { Stands, TakenBack, None };
    const struct {
        const char* what;
        Journal journal;
        const char16_t* leftInRun;
        bool disableDone;
        bool inRun, inStore;
    } cases[] = {
        { "its record stands: the move is finished", Journal::Stands, u"C:\\windows\\system32\\notepad.exe /a", false, false, true },
        { "its record was taken back: the copy goes", Journal::TakenBack, u"C:\\windows\\system32\\notepad.exe /a", true, false, true },
        { "no record moved it: both stay", Journal::None, u"C:\\windows\\system32\\notepad.exe /a", false, true, true },
        { "other bytes in the place: both stay", Journal::Stands, u"C:\\other.exe", false, true, true },
    };
    const std::string system = readFile(prefix() / "system.reg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(prefix() / "system.reg", system);
        fs::remove_all(m_folder / "state");
        StartupSet set(prefix());
        ASSERT_TRUE(set.setEnabled({ name("hklm-run/Agent") }, false));
        // As the copy left it, the deletion not made.
        machine::RegistryStore store(prefix() / "system.reg");
        ASSERT_EQ(store.update([&](machine::RegistryFile& file) {
            return file.setValue(run, RegistryValue{ u"Agent", machine::REG_SZ, sz(c.leftInRun) }, machine::RegistryTime::now());
        }), machine::RegistryStore::Status::Ok);
        if (c.journal == Journal::TakenBack) {
            ASSERT_TRUE(ChangeJournal::appendAlone(prefix(), machine::changes::Undone{ machine::RemovalJournal().records(prefix()).back().id }));
        }
        if (c.journal == Journal::None)
            fs::remove_all(m_folder / "state");

        EXPECT_EQ(static_cast<bool>(set.setEnabled({ name("hklm-run/Agent") }, false)), c.disableDone);
        std::optional<machine::RegistryFile> file = machine::RegistryFile::parse(readFile(prefix() / "system.reg"));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->value(run, u"Agent").has_value(), c.inRun);
        EXPECT_EQ(file->value(kept, u"Agent").has_value(), c.inStore);
    }
}

TEST_F(StartupSetTest, EveryEntryIsFoundBeforeAnythingChanges)
{
    const auto before = testing_support::folderContents(prefix());
    StartupSet set(prefix());
    for (const auto& entries : { std::vector { name("hklm-run/Agent"), name("hklm-run/Nothing") },
                                 std::vector { name("user-startup/Tool.lnk"), name("hkcu-run/Nothing") } }) {
        auto removed = set.remove(entries);
        ASSERT_FALSE(removed);
        EXPECT_NE(removed.error().find("no entry "), std::string::npos) << removed.error();
        auto disabled = set.setEnabled(entries, false);
        ASSERT_FALSE(disabled);
    }
    auto twice = set.setEnabled({ name("hklm-run/Agent") }, true);
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error(), "hklm-run/Agent is enabled already");
    auto taken = set.add(name("hklm-run/agent"), "notepad.exe");
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), "hklm-run/agent exists already");
    EXPECT_EQ(testing_support::folderContents(prefix()), before);
}

// A removal whose record cannot be kept for undo is not made, nor is any other change.
TEST_F(StartupSetTest, AChangeWhoseRecordCannotBeWrittenIsNotMade)
{
    writeFile(m_folder / "state/pellomarch", "a file where the journal's folder would be");
    const auto before = testing_support::folderContents(prefix());
    StartupSet set(prefix());
    auto removed = set.remove({ name("hklm-run/Agent"), name("user-startup/Tool.lnk") });
    ASSERT_FALSE(removed);
    EXPECT_NE(removed.error().find("the journal " + (m_folder / "state/pellomarch/journal").string() + " cannot be written"), std::string::npos)
        << removed.error();
    EXPECT_NE(removed.error().find("nothing was changed"), std::string::npos);
    EXPECT_FALSE(set.remove({ name("user-startup/Tool.lnk") }));
    EXPECT_FALSE(set.setEnabled({ name("hklm-runonce/Once") }, false));
    EXPECT_FALSE(set.add(name("hkcu-run/New"), "notepad.exe"));
    EXPECT_FALSE(set.add(name("user-startup/New"), "notepad.exe"));
    // The lock beside a registry file is made by the first change tried, and stays.
    auto now = testing_support::folderContents(prefix());
    EXPECT_EQ(now.erase("system.reg.pellomarch-lock") + now.erase("user.reg.pellomarch-lock"), 2u);
    EXPECT_EQ(now, before);
}

// What undo will need to see that an entry is still as the change left it.
TEST_F(StartupSetTest, RecordsKeepWhatTheChangePutInPlace)
{
    StartupSet set(prefix());
    ASSERT_TRUE(set.add(name("hkcu-run/New"), "notepad.exe /x"));
    ASSERT_TRUE(set.add(name("user-startup/Notes"), "notepad.exe notes.txt"));
    ASSERT_TRUE(set.setEnabled({ name("hklm-run/Agent"), name("user-startup/Notes.lnk") }, false));

    auto added = journalledOf<machine::changes::ValueAdded>();
    ASSERT_EQ(added.size(), 1u);
    auto file = machine::RegistryFile::parse(readFile(prefix() / "user.reg"));
    ASSERT_TRUE(file);
    auto value = file->value(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", u"New");
    ASSERT_TRUE(value);
    EXPECT_EQ(added[0].registryFile, "user.reg");
    EXPECT_EQ(added[0].createdKey, "Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    EXPECT_EQ(added[0].type, value->type);
    EXPECT_EQ(added[0].data, value->data);

    auto links = journalledOf<machine::changes::FileAdded>();
    ASSERT_EQ(links.size(), 1u);
    auto moved = journalledOf<machine::changes::FileMoved>();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].from, links[0].file);
    EXPECT_EQ(moved[0].digest, machine::contentDigest(readFile(moved[0].to)));
    EXPECT_EQ(links[0].digest, moved[0].digest);

    auto values = journalledOf<machine::changes::ValueMoved>();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].type, 1u);
    EXPECT_EQ(values[0].to, "Software\\Pellomarch\\Disabled\\hklm-run");
    EXPECT_FALSE(values[0].data.empty());
}

// Each place is listed alone as the whole listing gives it, disabled entries included; every place
// stands in the table's order whether or not it holds anything.
TEST_F(StartupSetTest, APlaceIsListedAloneAsTheWholeListingGivesIt)
{
    StartupSet set(prefix());
    ASSERT_TRUE(set.setEnabled({ name("hklm-run/Agent") }, false));
    const std::vector<EntryName> places = set.places();
    ASSERT_EQ(places.size(), machine::startup::places(MachineKind::WinePrefix).size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        EXPECT_EQ(places[i].place, &machine::startup::places(MachineKind::WinePrefix)[i]);
        EXPECT_TRUE(places[i].profile.empty());
    }
    auto whole = set.list();
    ASSERT_TRUE(whole) << whole.error();
    std::size_t seen = 0;
    for (const EntryName& place : places) {
        auto alone = set.list(place);
        ASSERT_TRUE(alone) << alone.error();
        std::vector<std::string> wanted, got;
        for (const Entry& entry : whole->entries)
            if (entry.place == place.place)
                wanted.push_back(entry.reference() + (entry.enabled ? "" : " disabled") + " " + entry.command);
        for (const Entry& entry : alone->entries)
            got.push_back(entry.reference() + (entry.enabled ? "" : " disabled") + " " + entry.command);
        EXPECT_EQ(got, wanted) << place.placeName();
        seen += got.size();
    }
    EXPECT_EQ(seen, whole->entries.size());
    auto run = set.list(name("hklm-run/x"));
    ASSERT_TRUE(run);
    ASSERT_EQ(run->entries.size(), 1u);
    EXPECT_FALSE(run->entries[0].enabled);
    EXPECT_EQ(&startMenuStartUp(MachineKind::WinePrefix), findPlace(MachineKind::WinePrefix, "user-startup"));
}

// What undo would take back, named before it does: the newest change of this machine whoever made
// it, the whole of a change of several entries, and nothing once every change is taken back.
TEST_F(StartupSetTest, TheLastChangeIsNamedAsUndoWouldTakeItBack)
{
    using Kind = StartupSet::LastChange::Kind;
    StartupSet set(prefix());
    EXPECT_FALSE(set.lastChange());
    const struct {
        std::function<bool(StartupSet&)> change;
        Kind kind;
        std::vector<std::string> names;
    } cases[] = {
        { [&](StartupSet& s) { return s.setEnabled({ name("hklm-run/agent"), name("user-startup/tool.lnk") }, false).ok(); },
          Kind::Disabled, { "Agent", "Tool.lnk" } },
        { [&](StartupSet& s) { return s.setEnabled({ name("user-startup/Tool.lnk") }, true).ok(); }, Kind::Enabled, { "Tool.lnk" } },
        { [&](StartupSet& s) { return s.add(name("hkcu-run/New"), "notepad.exe").ok(); }, Kind::Added, { "New" } },
        { [&](StartupSet& s) { return s.add(name("user-startup/Notes"), "notepad.exe").ok(); }, Kind::Added, { "Notes.lnk" } },
        { [&](StartupSet& s) { return s.remove({ name("hklm-runonce/Once"), name("user-startup/Notes.lnk") }).ok(); },
          Kind::Removed, { "Once", "Notes.lnk" } },
        // As the window's Remove keeps a value it deletes through the Windows functions.
        { [&](StartupSet&) {
              std::string text = readFile(prefix() / "user.reg");
              auto file = machine::RegistryFile::parse(text);
              const std::size_t line = text.find("\"New\"=\"notepad.exe\"\n");
              if (!file || line == std::string::npos)
                  return false;
              machine::JournalBatch batch;
              if (!batch.addValue(prefix() / "user.reg", *file, u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", u"New")
                  || !machine::RemovalJournal().append(batch))
                  return false;
              writeFile(prefix() / "user.reg", text.erase(line, std::strlen("\"New\"=\"notepad.exe\"\n")));
              return true;
          },
          Kind::Removed, { "New" } },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.change(set));
        auto last = set.lastChange();
        ASSERT_TRUE(last);
        EXPECT_EQ(last->kind, c.kind) << c.names[0];
        EXPECT_EQ(last->names, c.names);
    }
    // Another machine's change is not this one's.
    writeFile(m_folder / "other/system.reg", readFile(prefix() / "system.reg"));
    StartupSet other(m_folder / "other");
    EXPECT_FALSE(other.lastChange());

    // Taken back one by one, each change is named in its turn, newest first.
    std::vector<Kind> named;
    while (auto last = set.lastChange()) {
        named.push_back(last->kind);
        auto undone = set.undo();
        ASSERT_TRUE(undone) << undone.error();
    }
    EXPECT_EQ(named.size(), std::size(cases));
}

// A hive found damaged under the change's lock refuses it after its record was kept: the record is
// marked taken back, so that undo does not take back a change that was never made.
TEST(StartupSetOffline, AChangeRefusedAfterItsRecordLeavesNothingForUndo)
{
    testing_support::TestFolder folder;
    testing_support::ScopedEnv state("XDG_STATE_HOME", (folder / "state").string());
    const fs::path root = folder / "windows";
    testing_support::makeWindowsInstallation(root, { testing_support::textEntry(testing_support::RunKey, "Agent", "agent.exe") });
    const fs::path software = root / "Windows/System32/config/SOFTWARE";
    testing_support::pointSubkeyAt(software, "Microsoft\\Windows\\CurrentVersion", "Run", "Microsoft\\Windows");
    const std::string damaged = readFile(software);

    StartupSet set(root);
    ASSERT_EQ(set.kind(), MachineKind::WindowsInstallation);
    auto added = set.add(*parseEntryName(MachineKind::WindowsInstallation, "hklm-run/New"), "new.exe");
    ASSERT_FALSE(added);
    EXPECT_NE(added.error().find("damaged"), std::string::npos) << added.error();
    EXPECT_EQ(readFile(software), damaged);
    auto undone = set.undo();
    ASSERT_FALSE(undone);
    EXPECT_NE(undone.error().find("no change"), std::string::npos) << undone.error();
}

} // namespace
