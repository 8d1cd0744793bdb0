// Undo after another program changed the entry: a change is taken back only while its entry is as
// the change left it; otherwise undo says what changed since and changes nothing, for each kind of
// change, of values and of links.

#include "machine/registry/RegistryFile.h"
#include "machine/registry/RegistryStore.h"
#include "machine/startup/RegistryData.h"
#include "StartupFixture.h"

#include <functional>

namespace {

namespace fs = std::filesystem;
using namespace machine::startup;
using startup_testing::StartUp;
using startup_testing::StartupSetTest;
using testing_support::folderContents;
using testing_support::writeFile;

// The Run key holds a value while it is enabled and DisabledRun while it is disabled; this
// spelling is also the one the refusals must quote. A case writes to one or the other depending on
// where its change left the value.
const std::u16string RunKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::u16string DisabledRun = u"Software\\Pellomarch\\Disabled\\hklm-run";

// Another program setting a value of a registry file of the prefix.
void setValue(const fs::path& file, const std::u16string& key, const std::u16string& name, const std::string& command)
{
    // The key is created first, so that setValue finds it whether or not it was there. The write
    // goes through a store of its own, past the StartupSet and its journal, which is what makes it
    // another program's. A failed assertion here returns from this helper only, not from the test
    // that called it.
    machine::RegistryStore store(file);
    ASSERT_EQ(store.update([&](machine::RegistryFile& registry) {
        registry.createKey(key, u"", machine::RegistryTime::now());
        return registry.setValue(key, { name, 1, textData(command) }, machine::RegistryTime::now());
    }),
              machine::RegistryStore::Status::Ok);
}

// The paths another program would touch: hklm-run values are in system.reg, hkcu-run values in
// user.reg, an enabled link is in StartUp, a disabled one in the stored folder. They are public
// because the lambdas of the cases reach them through a reference to this class from within a
// class derived from it, where protected access would not compile.
class UndoAfterAnotherProgram : public StartupSetTest {
public:
    fs::path system() const { return prefix() / "system.reg"; }
    fs::path user() const { return prefix() / "user.reg"; }
    fs::path link(const char* name) const { return prefix() / StartUp / name; }
    fs::path stored(const char* name) const { return prefix() / "pellomarch-disabled/user-startup" / name; }
};

// One way for an entry to change behind undo's back: change goes through a StartupSet and is
// journalled, otherProgram then edits the files directly, and said is a part of the refusal, not
// its whole text.
struct Case {
    const char* what;
    std::function<void(StartupSet&, const StartupSetTest&)> change;
    std::function<void(const UndoAfterAnotherProgram&)> otherProgram;
    const char* said; // in undo's refusal
};

TEST_F(UndoAfterAnotherProgram, RefusesAndChangesNothingWhereTheEntryChangedSince)
{
    auto n = [this](const char* text) { return name(text); };
    const std::vector<Case> cases = {
        { "an add of a value, the value rewritten",
          [&](StartupSet& set, auto&) { ASSERT_TRUE(set.add(n("hkcu-run/New"), "notepad.exe /x")); },
          [](auto& t) { setValue(t.user(), RunKey, u"New", "C:\\other.exe"); }, "was changed since it was added (it holds \"C:\\other.exe\" now)" },
        { "an add of a link, the link rewritten",
          [&](StartupSet& set, auto&) { ASSERT_TRUE(set.add(n("user-startup/Notes"), "notepad.exe notes.txt")); },
          [](auto& t) { writeFile(t.link("Notes.lnk"), "another program's link"); }, "Notes.lnk was changed since it was added" },
        { "a disable of a value, the stored value rewritten",
          [&](StartupSet& set, auto&) { ASSERT_TRUE(set.setEnabled({ n("hklm-run/Agent") }, false)); },
          [](auto& t) { setValue(t.system(), DisabledRun, u"Agent", "C:\\other.exe"); }, "was changed since it was moved there" },
        { "a disable of a value, a new value of its name in its place",
          [&](StartupSet& set, auto&) { ASSERT_TRUE(set.setEnabled({ n("hklm-run/Agent") }, false)); },
          [](auto& t) { setValue(t.system(), RunKey, u"Agent", "C:\\other.exe"); }, "is in Software\\Microsoft\\Windows\\CurrentVersion\\Run again" },
        { "a disable of a link, the stored link rewritten",
          [&](StartupSet& set, auto&) { ASSERT_TRUE(set.setEnabled({ n("user-startup/Tool.lnk") }, false)); },
          [](auto& t) { writeFile(t.stored("Tool.lnk"), "another program's link"); }, "was changed since it was moved there" },
        { "a disable of a link, a new link of its name in its place",
          [&](StartupSet& set, auto&) { ASSERT_TRUE(set.setEnabled({ n("user-startup/Tool.lnk") }, false)); },
          [](auto& t) { writeFile(t.link("Tool.lnk"), "another program's link"); }, "Tool.lnk exists again" },
        { "an enable of a value, the value rewritten",
          [&](StartupSet& set, auto&) {
              // Agent starts enabled, so it has to be disabled before there is an enable to undo.
              // Undo takes the newest change, the enable, whose result is the value under the Run
              // key, and that is the one rewritten next.
              ASSERT_TRUE(set.setEnabled({ n("hklm-run/Agent") }, false));
              ASSERT_TRUE(set.setEnabled({ n("hklm-run/Agent") }, true));
          },
          [](auto& t) { setValue(t.system(), RunKey, u"Agent", "C:\\other.exe"); }, "was changed since it was moved there" },
        { "an enable of a link, the link rewritten",
          [&](StartupSet& set, auto&) {
              // As for the value: the link goes to the stored folder and back, and the rewritten
              // link is the one in StartUp, where the enable moved it.
              ASSERT_TRUE(set.setEnabled({ n("user-startup/Tool.lnk") }, false));
              ASSERT_TRUE(set.setEnabled({ n("user-startup/Tool.lnk") }, true));
          },
          [](auto& t) { writeFile(t.link("Tool.lnk"), "another program's link"); }, "was changed since it was moved there" },
        { "a remove of a value, a value of its name added again with other data",
          [&](StartupSet& set, auto&) { ASSERT_TRUE(set.remove({ n("hklm-run/Agent") })); },
          [](auto& t) { setValue(t.system(), RunKey, u"Agent", "C:\\other.exe"); }, "a value Agent is in Software\\Microsoft\\Windows\\CurrentVersion\\Run again (it holds \"C:\\other.exe\")" },
        { "a remove of a link, a link of its name made again",
          [&](StartupSet& set, auto&) { ASSERT_TRUE(set.remove({ n("user-startup/Tool.lnk") })); },
          [](auto& t) { writeFile(t.link("Tool.lnk"), "another program's link"); }, "Tool.lnk exists again" },
        { "a disable of a value and a link at once, only the link rewritten",
          [&](StartupSet& set, auto&) { ASSERT_TRUE(set.setEnabled({ n("hklm-run/Agent"), n("user-startup/Tool.lnk") }, false)); },
          [](auto& t) { writeFile(t.stored("Tool.lnk"), "another program's link"); }, "was changed since it was moved there" },
    };
    const auto original = folderContents(prefix());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // This set is gone before the other program writes, and undo runs on a new one, so all
            // that undo knows of the change comes from the disk.
            StartupSet set(prefix());
            c.change(set, *this);
            // An assertion that fails inside the lambda leaves the lambda only. Without this check
            // the loop would go on to undo a change that was never made.
            if (HasFatalFailure())
                return;
        }
        c.otherProgram(*this);
        // Taken after both the change and the other program's edit, since undo has to keep both.
        const auto changed = folderContents(prefix());
        // A refusal must not use up the change: the second attempt, on a new set, has to give the
        // same reason. Had the first dropped it from the journal, comparing the prefix alone might
        // not show that.
        for (int attempt = 0; attempt < 2; ++attempt) {
            StartupSet set(prefix());
            auto undone = set.undo();
            // The streamed text is evaluated only when the assertion fails, that is when undone
            // does hold its lines; error() is read only after this has passed.
            ASSERT_FALSE(undone) << (*undone)[0];
            EXPECT_NE(undone.error().find(c.said), std::string::npos) << undone.error();
            EXPECT_NE(undone.error().find("nothing was changed"), std::string::npos) << undone.error();
            // In the last case this also shows that a change of two entries is taken back whole or
            // not at all: only Tool.lnk was rewritten, yet Agent has to stay disabled as well.
            EXPECT_EQ(folderContents(prefix()), changed) << "undo changed something";
        }
        // Back to the prefix as it was, and a journal without this case's change.
        fs::remove_all(prefix());
        fs::remove_all(m_folder / "state");
        // The framework calls SetUp once for a test, not once for a case, so the loop calls it
        // again after the old prefix is gone.
        SetUp();
        EXPECT_EQ(folderContents(prefix()), original);
    }
}

// Where the entry is as taking the change back would leave it, there is nothing to refuse.
TEST_F(UndoAfterAnotherProgram, AnEntryAsUndoWouldLeaveItIsNoRefusal)
{
    {
        // Two changes, undone below in reverse order: first the remove, then the add.
        StartupSet set(prefix());
        ASSERT_TRUE(set.add(name("hkcu-run/New"), "notepad.exe /x"));
        ASSERT_TRUE(set.remove({ name("user-startup/Tool.lnk") }));
    }
    StartupSet set(prefix());
    // The length is given because the text holds zero bytes; without it the string would end after
    // the L. The 21 bytes are 4 up to the last \0, 16 of text and the literal's closing zero. The
    // set already exists here, so undo has to look at the link when it is called.
    writeFile(link("Tool.lnk"), std::string("L\0\0\0 some link bytes", 21)); // put back by hand, byte for byte
    auto undone = set.undo();
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_NE((*undone)[0].find("(it was there already)"), std::string::npos) << (*undone)[0];
    machine::RegistryStore store(user());
    // With the remove taken back, the add of New is next. Deleting the value by hand leaves the
    // entry as undoing the add would.
    ASSERT_EQ(store.update([&](machine::RegistryFile& file) { return file.deleteValue(RunKey, u"New", machine::RegistryTime::now()); }),
              machine::RegistryStore::Status::Ok);
    undone = set.undo();
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_NE((*undone)[0].find("(it was gone already)"), std::string::npos) << (*undone)[0];
}

} // namespace
