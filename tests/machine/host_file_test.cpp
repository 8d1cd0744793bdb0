// Reading host files: only regular files are read, never waiting on anything else at the name,
// and never past a cap.

#include "machine/files/HostFile.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::TestFolder;
using testing_support::writeFile;

namespace {

// Runs `call` in a child that an alarm ends after a few seconds; the child's exit code, or -1 when
// it hung or crashed.
int bounded(const std::function<int()>& call)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(5);
        ::_exit(call());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// errno of a failed read, or 0 for a read that gave `expected` bytes, or 255 for any other size.
int readErrno(const std::filesystem::path& file, std::size_t cap, std::size_t expected,
              machine::Links links = machine::Links::Follow)
{
    return bounded([&] {
        std::optional<std::string> bytes = machine::readHostFile(file, cap, links);
        if (!bytes)
            return errno;
        return bytes->size() == expected ? 0 : 255;
    });
}

TEST(HostFile, NothingButRegularFilesIsRead)
{
    TestFolder folder;
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir((folder / "folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink((folder / "fifo").c_str(), (folder / "link-to-fifo").c_str()), 0);
    EXPECT_EQ(readErrno(folder / "fifo", 1 << 20, 0), machine::NotARegularFile);
    EXPECT_EQ(readErrno(folder / "link-to-fifo", 1 << 20, 0), machine::NotARegularFile);
    EXPECT_EQ(readErrno("/dev/zero", 1 << 20, 0), machine::NotARegularFile);
    EXPECT_EQ(readErrno("/dev/null", 1 << 20, 0), machine::NotARegularFile);
    EXPECT_EQ(readErrno(folder / "folder", 1 << 20, 0), EISDIR);
    EXPECT_EQ(readErrno(folder / "missing", 1 << 20, 0), ENOENT);
    EXPECT_EQ(machine::describeHostFileError(machine::NotARegularFile), "not a regular file");
}

TEST(HostFile, TheCapIsKeptAndAFileAtTheCapIsRead)
{
    TestFolder folder;
    writeFile(folder / "exact", std::string(4096, 'x'));
    writeFile(folder / "over", std::string(4097, 'x'));
    writeFile(folder / "empty", "");
    EXPECT_EQ(readErrno(folder / "exact", 4096, 4096), 0);
    EXPECT_EQ(readErrno(folder / "over", 4096, 0), EFBIG);
    EXPECT_EQ(readErrno(folder / "empty", 4096, 0), 0);
    EXPECT_EQ(readErrno(folder / "exact", 0, 0), EFBIG);
    // /proc files say they are empty and are not: the cap holds for what is read, not what stat says.
    EXPECT_EQ(readErrno("/proc/self/maps", 16, 0), EFBIG);
}

TEST(HostFile, LinksAreRefusedWhereAsked)
{
    TestFolder folder;
    writeFile(folder / "file", "text");
    ASSERT_EQ(::symlink("file", (folder / "link").c_str()), 0);
    EXPECT_EQ(readErrno(folder / "link", 100, 4, machine::Links::Follow), 0);
    EXPECT_EQ(readErrno(folder / "link", 100, 4, machine::Links::Refuse), ELOOP);
    EXPECT_EQ(readErrno(folder / "file", 100, 4, machine::Links::Refuse), 0);
}

} // namespace
