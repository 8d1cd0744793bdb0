// The journal of values removed through the registry functions: what a handle removes is kept, with
// one flush, before the file without those values replaces the old one. This binary is linked with
// fdatasync and rename wrapped, so that the order of the calls can be seen.

#include "win/Registry.h"

#include "machine/root/MachineRoot.h"
#include "machine/journal/RemovalJournal.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testing_support::readFile;
using testing_support::ScopedEnv;
using testing_support::TestFolder;
using testing_support::writeFile;

namespace {

std::vector<std::string> g_calls;
bool g_recording = false;
bool g_failRenames = false; // as a failing device makes them fail
bool g_failJournalFlushes = false; // as a full disk under the journal makes them fail

std::string pathOf(int fd)
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    return n < 0 ? std::string() : std::string(path, static_cast<size_t>(n));
}

} // namespace

extern "C" {
int __real_fdatasync(int fd);
int __real_rename(const char* from, const char* to);

int __wrap_fdatasync(int fd)
{
    if (g_recording)
        g_calls.push_back("fdatasync " + pathOf(fd));
    if (g_failJournalFlushes && pathOf(fd).ends_with("/pellomarch/journal")) {
        errno = ENOSPC;
        return -1;
    }
    return __real_fdatasync(fd);
}

int __wrap_rename(const char* from, const char* to)
{
    if (g_recording)
        g_calls.push_back(std::string("rename ") + to);
    if (g_failRenames) {
        errno = EIO;
        return -1;
    }
    return __real_rename(from, to);
}
}

namespace {

const std::string Machine = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n"
                            "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n#time=1da000000000000\n"
                            "\"One\"=\"C:\\\\one.exe\"\n\"Two\"=\"C:\\\\two.exe\"\n\"Three\"=\"C:\\\\three.exe\"\n";

// A machine holding `Machine`, with a journal of its own.
class RegistryJournal : public ::testing::Test {
protected:
    RegistryJournal()
    {
        writeFile(folder / "machine/system.reg", Machine);
        machine::MachineRoot::reset();
    }
    ~RegistryJournal() override { machine::MachineRoot::reset(); }

    static LONG openRun(HKEY& key)
    {
        return RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_ALL_ACCESS, &key);
    }

    TestFolder folder;
    ScopedEnv root{ "PELLOMARCH_ROOT", (folder / "machine").string() };
    ScopedEnv state{ "XDG_STATE_HOME", (folder / "state").string() };
};

TEST_F(RegistryJournal, RemovalsOfAHandleAreFlushedOnceBeforeTheFileIsReplaced)
{
    const std::string journal = (folder / "state/pellomarch/journal").string();
    const std::string registry = (folder / "machine/system.reg").string();

    HKEY key = nullptr;
    ASSERT_EQ(openRun(key), ERROR_SUCCESS);
    g_calls.clear();
    g_recording = true;
    EXPECT_EQ(RegDeleteValueA(key, "One"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "Three"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    g_recording = false;

    std::vector<std::string> flushes, replaced;
    for (const std::string& call : g_calls) {
        if (call == "fdatasync " + journal)
            flushes.push_back(call);
        if (call == "rename " + registry)
            replaced.push_back(call);
    }
    EXPECT_EQ(flushes.size(), 1u) << "one flush for the handle's removals";
    ASSERT_EQ(replaced.size(), 1u);
    auto flush = std::find(g_calls.begin(), g_calls.end(), "fdatasync " + journal);
    auto rename = std::find(g_calls.begin(), g_calls.end(), "rename " + registry);
    EXPECT_LT(flush, rename) << "the records are on disk before the file loses the values";

    std::vector<machine::JournalRecord> records = machine::RemovalJournal(journal).records(folder / "machine");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].fields[2], "One");
    EXPECT_EQ(records[1].fields[2], "Three");
    EXPECT_EQ(std::string(records[1].data.begin(), records[1].data.end()), std::string("C\0:\0\\\0t\0h\0r\0e\0e\0.\0e\0x\0e\0\0\0", 26));
    const std::string left = readFile(folder / "machine/system.reg");
    EXPECT_EQ(left.find("One"), std::string::npos);
    EXPECT_NE(left.find("Two"), std::string::npos);
}

// The record holds what the deletion took from the file as it was on disk then, not what the
// handle saw when it was opened: another writer changed the value in between.
TEST_F(RegistryJournal, TheRecordKeepsTheDataThatWasRemoved)
{
    HKEY key = nullptr;
    ASSERT_EQ(openRun(key), ERROR_SUCCESS);
    std::string changed = Machine;
    changed.replace(changed.find("two.exe"), 7, "new.exe");
    writeFile(folder / "machine/system.reg", changed);
    EXPECT_EQ(RegDeleteValueA(key, "Two"), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    std::vector<machine::JournalRecord> records = machine::RemovalJournal(folder / "state/pellomarch/journal").records(folder / "machine");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(std::string(records[0].data.begin(), records[0].data.end()), std::string("C\0:\0\\\0n\0e\0w\0.\0e\0x\0e\0\0\0", 22));
}

// A write that fails when the handle closes is reported there, and none of its deletions is made:
// the file stays, and this process sees the values again.
TEST_F(RegistryJournal, AFailedWriteAtCloseIsReportedAndUndoesTheHandlesRemovals)
{
    HKEY key = nullptr;
    ASSERT_EQ(openRun(key), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "One"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "Two"), ERROR_SUCCESS);
    g_failRenames = true;
    EXPECT_EQ(RegCloseKey(key), ERROR_REGISTRY_IO_FAILED);
    g_failRenames = false;

    EXPECT_EQ(readFile(folder / "machine/system.reg"), Machine);
    ASSERT_EQ(openRun(key), ERROR_SUCCESS);
    DWORD count = 0;
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(count, 3u);
    // Nothing is left over to be written later.
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(readFile(folder / "machine/system.reg"), Machine);
}

// A removal whose record the journal cannot keep is not made: refused at once where the journal
// cannot be had at all, and at the close where its flush fails; the file stays either way.
TEST_F(RegistryJournal, ARemovalTheJournalCannotKeepIsNotMade)
{
    HKEY key = nullptr;
    ASSERT_EQ(openRun(key), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "One"), ERROR_SUCCESS);
    g_failJournalFlushes = true;
    EXPECT_NE(RegCloseKey(key), ERROR_SUCCESS);
    g_failJournalFlushes = false;
    EXPECT_EQ(readFile(folder / "machine/system.reg"), Machine);

    // A journal folder that other users may write is not trusted.
    ASSERT_EQ(::chmod((folder / "state/pellomarch").c_str(), 0777), 0);
    ASSERT_EQ(openRun(key), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "Two"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(readFile(folder / "machine/system.reg"), Machine);
}

} // namespace
