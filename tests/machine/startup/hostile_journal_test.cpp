// A hostile journal: links planted at its names, files of another user or that others may write,
// and records naming files outside their machine. None is followed or trusted: the change or the
// undo is refused with the reason, and nothing is made, changed or removed, in the prefix or
// where the journal points.

#include "machine/files/ContentDigest.h"
#include "StartupFixture.h"

#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace machine::startup;
using startup_testing::StartupSetTest;
using testing_support::folderContents;
using testing_support::writeFile;

// The expected messages below spell this number out, so they must change with it.
constexpr uid_t AnotherUser = 12345;

// The helpers are public, and prefix() is made so, because the lambdas in the case table are not
// members and reach the fixture only through its public names.
class HostileJournal : public StartupSetTest {
public:
    using StartupSetTest::prefix;
    fs::path journalFolder() const { return m_folder / "state/pellomarch"; }
    fs::path outside() const { return m_folder / "outside"; }
    // A record of the prefix appended as another program could write it.
    void plant(const machine::changes::Change& change) const
    {
        // The record belongs to this prefix, so an undo here takes it up; only the path inside the
        // change is foreign.
        machine::JournalRecord record = machine::changes::encode(change, prefix());
        ASSERT_TRUE(machine::RemovalJournal().append(record)) << machine::RemovalJournal().problem();
    }
    // Makes a real change, so the journal holds a genuine record. The cases that call this then
    // spoil only its place, owner or mode, which leaves that as the one ground for refusal.
    void madeJournal()
    {
        StartupSet set(prefix());
        ASSERT_TRUE(set.add(name("hkcu-run/Made"), "notepad.exe"));
    }
};

// One way to spoil the journal, the operation then tried, and a part of the error it must give.
struct Case {
    const char* what;
    std::function<void(HostileJournal&)> prepare;
    bool undo; // else a remove is tried
    const char* said;
    bool ofAnotherUser = false; // giving a file away needs root
};

TEST_F(HostileJournal, IsNeitherFollowedNorTrusted)
{
    const std::vector<Case> cases = {
        { "a dangling link at journal.lock",
          [](HostileJournal& t) {
              fs::create_directories(t.journalFolder());
              ::chmod(t.journalFolder().c_str(), 0700);
              // Opening the lock through this link with creation allowed would make "planted"
              // outside the prefix, which is checked for after the attempt. The folder has mode
              // 0700, so its permissions are not what gets refused.
              fs::create_symlink(t.outside() / "planted", t.journalFolder() / "journal.lock");
          },
          false, "journal.lock is a link" },
        { "the journal a link to another file",
          [](HostileJournal& t) {
              t.madeJournal();
              // The records stay intact and readable through the link, so the refusal must come
              // from the link itself.
              fs::rename(t.journalFolder() / "journal", t.outside() / "journal");
              fs::create_symlink(t.outside() / "journal", t.journalFolder() / "journal");
          },
          true, "journal is a link" },
        { "the journal of another user that everyone may write",
          [](HostileJournal& t) {
              t.madeJournal();
              ASSERT_EQ(::chown((t.journalFolder() / "journal").c_str(), AnotherUser, AnotherUser), 0);
              ::chmod((t.journalFolder() / "journal").c_str(), 0666);
          },
          true, "belongs to user 12345, not to you", true },
        { "the journal another user owns, though only its owner may write it",
          [](HostileJournal& t) {
              t.madeJournal();
              // The mode is left as it was, so ownership alone must be enough, and for a new
              // change as well as for an undo.
              ASSERT_EQ(::chown((t.journalFolder() / "journal").c_str(), AnotherUser, AnotherUser), 0);
          },
          false, "belongs to user 12345, not to you", true },
        { "a journal folder others may write",
          [](HostileJournal& t) {
              // The journal has to be made first, while its folder still has the mode it was
              // created with.
              t.madeJournal();
              ::chmod(t.journalFolder().c_str(), 0777);
          },
          true, "other users may write" },
        { "the journal folder a link",
          [](HostileJournal& t) {
              fs::create_directories(t.outside() / "state");
              ::chmod((t.outside() / "state").c_str(), 0700);
              // Only the parent is made, as the link itself must take the name of the journal
              // folder.
              fs::create_directories(t.journalFolder().parent_path());
              fs::create_directory_symlink(t.outside() / "state", t.journalFolder());
          },
          false, "pellomarch is a link" },
        { "an added file outside the prefix",
          [](HostileJournal& t) { t.plant(machine::changes::FileAdded{ t.outside() / "victim", {}, {} }); }, true, "lies outside" },
        { "an added file that climbs out of the prefix",
          [](HostileJournal& t) { t.plant(machine::changes::FileAdded{ t.prefix() / "drive_c/../../outside/victim", {}, {} }); }, true,
          "lies outside" },
        { "an added file behind a link out of the prefix",
          [](HostileJournal& t) {
              // By its text the planted path stays below the prefix; only resolving this link
              // shows that it ends at "victim" outside.
              fs::create_directory_symlink(t.outside(), t.prefix() / "drive_c/escape");
              t.plant(machine::changes::FileAdded{ t.prefix() / "drive_c/escape/victim", {}, {} });
          },
          true, "lies outside" },
        { "a removed file to be made again outside the prefix",
          [](HostileJournal& t) { t.plant(machine::changes::FileRemoved{ t.outside() / "made", { 'x' } }); }, true, "lies outside" },
        { "a file moved from outside the prefix into its disabled folder",
          [](HostileJournal& t) {
              // The stored file exists and matches the digest in the record, so the move back
              // could be carried out but for where it leads.
              writeFile(t.prefix() / "pellomarch-disabled/user-startup/taken", "victim's bytes");
              t.plant(machine::changes::FileMoved{ t.outside() / "taken", t.prefix() / "pellomarch-disabled/user-startup/taken",
                                                   machine::contentDigest("victim's bytes") });
          },
          true, "lies outside" },
    };
    std::vector<std::string> notTried;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Skipped before anything is prepared, so the prefix is still fresh for the next case.
        if (c.ofAnotherUser && ::geteuid() != 0) {
            notTried.push_back(c.what);
            continue;
        }
        // Made anew in each round, because the end of the round before wiped it. The victim is
        // there for a wrongly followed record to remove, which the comparison of folder contents
        // would show.
        fs::create_directories(outside());
        writeFile(outside() / "victim", "a file of someone else's");
        c.prepare(*this);
        // A failed ASSERT in a lambda or helper returns only from that function, so the test has
        // to stop here itself.
        if (HasFatalFailure())
            return;
        // Taken after the preparation, so that what the case planted counts as the starting state.
        auto prefixBefore = folderContents(prefix());
        const auto outsideBefore = folderContents(outside());
        StartupSet set(prefix());
        std::string error;
        if (c.undo) {
            auto undone = set.undo();
            ASSERT_FALSE(undone) << (*undone)[0];
            error = undone.error();
        } else {
            auto removed = set.remove({ name("hklm-run/Agent") });
            ASSERT_FALSE(removed);
            error = removed.error();
        }
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_NE(error.find("nothing was changed"), std::string::npos) << error;
        // The lock beside a registry file is made by the first change tried, and stays.
        auto prefixAfter = folderContents(prefix());
        // Dropped from both snapshots, since a case that made a real change may have a lock before
        // the attempt and another only after it. Erasing an absent name does nothing.
        for (auto* contents : { &prefixBefore, &prefixAfter })
            for (const char* lock : { "system.reg.pellomarch-lock", "user.reg.pellomarch-lock" })
                contents->erase(lock);
        EXPECT_EQ(prefixAfter, prefixBefore);
        EXPECT_EQ(folderContents(outside()), outsideBefore);
        EXPECT_FALSE(fs::exists(outside() / "planted"));
        EXPECT_FALSE(fs::exists(outside() / "made"));

        // GoogleTest calls SetUp once for the whole test, so each round rebuilds the folder and
        // the prefix by hand. The folder keeps its path, so XDG_STATE_HOME still points into it.
        // Links are removed themselves, not what they lead to.
        fs::remove_all(m_folder.path());
        fs::create_directories(m_folder.path());
        SetUp();
    }
    // Without root the test can still pass, so the cases it left out are named in the output.
    for (const std::string& what : notTried)
        std::cout << "not tried, as giving a file to another user needs root: " << what << "\n";
}

} // namespace
