// The parts of the command line that decide on their own: the journal that removals and changes
// are kept in.

#include "TestFolder.h"

#include "machine/journal/RemovalJournal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

// GoogleTest builds a new fixture object for each test, so each one works in its own m_folder and
// no journal carries over from one test to the next.
class Journal : public ::testing::Test {
protected:
    // Two directories below the test folder that nothing here creates before the first append in
    // most tests, so append has to make them itself.
    fs::path file() const { return m_folder / "state/pellomarch/journal"; }
    // Leaves id unset: append fills it in on the record passed to it, which is why the tests hold
    // records in non-const variables and read id only afterwards.
    machine::JournalRecord record(const fs::path& root, std::string kind, std::vector<std::string> fields, std::vector<std::uint8_t> data = {})
    {
        machine::JournalRecord r;
        r.root = root;
        r.kind = std::move(kind);
        r.fields = std::move(fields);
        r.data = std::move(data);
        return r;
    }
    testing_support::TestFolder m_folder;
};

TEST_F(Journal, RecordsComeBackWholeForTheirOwnRootOnly)
{
    machine::RemovalJournal journal(file());
    fs::create_directories(m_folder / "a");
    fs::create_directories(m_folder / "b");
    // The fields hold what could break a format of one line per record: a tab, a newline, a
    // carriage return, a percent sign that looks like an escape, and an empty last field. The data
    // adds a zero byte and 0xff.
    auto first = record(m_folder / "a", "value-removed", { "system.reg", "Key\twith tab", "name\nwith\rline %41", "" }, { 0, 1, 0xff });
    auto second = record(m_folder / "b", "file-removed", { "/x" });
    // The same directory as the first record's root, spelled differently. It has to be found when
    // asking for plain "a", so roots are not matched by their raw text.
    auto third = record(m_folder / "a/../a", "file-removed", { "/y" }, std::vector<std::uint8_t>(1000, 0x5a));
    ASSERT_TRUE(journal.append(first));
    ASSERT_TRUE(journal.append(second));
    ASSERT_TRUE(journal.append(third));
    EXPECT_NE(first.id, third.id);

    auto records = journal.records(m_folder / "a");
    // An assertion that stops the test, since the lines below index into the result.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, first.id);
    EXPECT_EQ(records[0].kind, first.kind);
    EXPECT_EQ(records[0].fields, first.fields);
    EXPECT_EQ(records[0].data, first.data);
    EXPECT_EQ(records[1].data, third.data);
    EXPECT_EQ(journal.records(m_folder / "b").size(), 1u);

    // The journal is for its owner alone: 0600 on the file and 0700 on the directory that append
    // created. The mask drops the file type bits from st_mode.
    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(Journal, ATornLastLineIsNoRecordAndDoesNotSpoilTheNext)
{
    machine::RemovalJournal journal(file());
    auto first = record(m_folder.path(), "file-removed", { "/a" });
    ASSERT_TRUE(journal.append(first));
    std::string whole = readFile(file());
    // A crash halfway through the second append.
    writeFile(file(), whole + whole.substr(0, whole.size() / 2));
    // The half line has no newline at its end and counts for nothing, while the whole record
    // before it is still read.
    EXPECT_EQ(journal.records(m_folder.path()).size(), 1u);
    auto next = record(m_folder.path(), "file-removed", { "/b" });
    ASSERT_TRUE(journal.append(next));
    auto records = journal.records(m_folder.path());
    // If the new record were simply joined to the half line, both would be lost and only "/a"
    // would come back.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].fields, std::vector<std::string> { "/b" });
}

TEST_F(Journal, StaysBoundedAndKeepsTheNewest)
{
    machine::RemovalJournal journal(file());
    // Each record takes about 200000 characters as hex, so 60 of them come to about 12 million,
    // far past the bound.
    const std::vector<std::uint8_t> data(100000, 7);
    std::string last;
    for (int i = 0; i < 60; ++i) {
        auto r = record(m_folder.path(), "file-removed", { std::to_string(i) }, data);
        ASSERT_TRUE(journal.append(r)) << i;
        last = r.id;
    }
    // The older file goes first, which gives the order of writing. The bound applies to both files
    // together.
    const std::string kept = readFile(journal.olderFile()) + readFile(file());
    EXPECT_LE(kept.size(), machine::RemovalJournal::MaxSize);
    EXPECT_GE(kept.size(), machine::RemovalJournal::MaxSize / 2) << "no less than half of it is kept";
    auto records = journal.records(m_folder.path());
    ASSERT_FALSE(records.empty());
    EXPECT_LT(records.size(), 60u);
    EXPECT_EQ(records.back().id, last);
    // Together with the check on the last id, this shows that only the oldest records were
    // dropped, with no gap: the numbers rise by one up to 59.
    for (std::size_t i = 1; i < records.size(); ++i)
        EXPECT_EQ(std::stoi(records[i].fields[0]), std::stoi(records[i - 1].fields[0]) + 1) << "a run of the newest";
    // Newlines inside fields are escaped, so one newline stands for one record. A cut line left
    // behind would make the counts differ.
    EXPECT_EQ(static_cast<std::size_t>(std::count(kept.begin(), kept.end(), '\n')), records.size()) << "whole lines only";
    for (const fs::path& part : { file(), journal.olderFile() }) {
        struct stat info {};
        ASSERT_EQ(::stat(part.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

// Earlier versions kept one file up to the whole size: it is read, and the next append keeps its
// newest records within the bound.
TEST_F(Journal, AWholeSizeFileOfEarlierVersionsIsReadAndCutToItsNewest)
{
    // Used only to produce valid lines, which are then joined into the single file the test starts
    // from.
    machine::RemovalJournal scratch(m_folder / "scratch/journal");
    const std::vector<std::uint8_t> data(100000, 7);
    for (int i = 0; i < 19; ++i) {
        auto r = record(m_folder.path(), "file-removed", { std::to_string(i) }, data);
        ASSERT_TRUE(scratch.append(r)) << i;
    }
    const std::string old = readFile(scratch.olderFile()) + readFile(scratch.file());
    // Guards the setup: the file must be nearly full, or the append below would not force anything
    // out.
    ASSERT_GT(old.size(), machine::RemovalJournal::MaxSize * 9 / 10);
    writeFile(file(), old);
    ::chmod(file().c_str(), 0600);

    machine::RemovalJournal journal(file());
    EXPECT_EQ(journal.records(m_folder.path()).size(), 19u);
    // About 800000 characters as hex, which together with the 19 old records no longer fits.
    auto big = record(m_folder.path(), "file-removed", { "19" }, std::vector<std::uint8_t>(400000, 9));
    ASSERT_TRUE(journal.append(big));
    const std::string kept = readFile(journal.olderFile()) + readFile(file());
    EXPECT_LE(kept.size(), machine::RemovalJournal::MaxSize);
    auto records = journal.records(m_folder.path());
    ASSERT_GE(records.size(), 5u);
    EXPECT_EQ(records.back().id, big.id);
    // The numbers run from 0 to 19, so with 5 records kept the first must be 20 - 5 + 0 = 15 and
    // the last 19.
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i].fields[0], std::to_string(20 - records.size() + i)) << "a run of the newest";
}

// A change whose records pass half the bound is kept whole, with the records before it, and stays
// kept after the next append, also where the journal began as a whole-size file of earlier versions.
TEST_F(Journal, AChangeLargerThanHalfTheBoundIsKeptWhole)
{
    const std::vector<std::uint8_t> big(machine::RemovalJournal::MaxSize, 3); // twice that as hex
    for (bool earlierVersion : { false, true }) {
        SCOPED_TRACE(earlierVersion ? "after a whole-size file of earlier versions" : "in a journal of two files");
        // The second pass must not find the records of the first.
        fs::remove_all(file().parent_path());
        machine::RemovalJournal journal(file());
        if (earlierVersion) {
            // One line of filler that is no record: it takes up three quarters of the bound but
            // adds nothing to the three records expected below.
            writeFile(file(), std::string(machine::RemovalJournal::MaxSize * 3 / 4, 'x') + "\n");
            ::chmod(file().c_str(), 0600);
        }
        auto before = record(m_folder.path(), "file-removed", { "before" });
        auto large = record(m_folder.path(), "file-removed", { "large" }, big);
        auto after = record(m_folder.path(), "file-removed", { "after" });
        // The order matters: "before" shows that the large append drops nothing ahead of it, and
        // "after" that the next append does not drop the large one.
        ASSERT_TRUE(journal.append(before));
        ASSERT_TRUE(journal.append(large)) << journal.problem();
        ASSERT_TRUE(journal.append(after));
        auto records = journal.records(m_folder.path());
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[0].fields[0], "before");
        EXPECT_EQ(records[1].data, big);
        EXPECT_EQ(records[2].fields[0], "after");
    }
}

TEST_F(Journal, TheDefaultFileFollowsXdgStateHome)
{
    testing_support::ScopedEnv state("XDG_STATE_HOME", (m_folder / "st").string());
    EXPECT_EQ(machine::RemovalJournal::defaultFile(), m_folder / "st/pellomarch/journal");
    // A relative value counts as unset, so the path falls back to .local/state under HOME. This
    // second guard on the same variable is destroyed before the first, as locals go in reverse
    // order.
    testing_support::ScopedEnv relative("XDG_STATE_HOME", "relative/is/ignored");
    testing_support::ScopedEnv home("HOME", (m_folder / "home").string());
    EXPECT_EQ(machine::RemovalJournal::defaultFile(), m_folder / "home/.local/state/pellomarch/journal");
}

} // namespace
