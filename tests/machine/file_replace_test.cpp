// Replacing host files: the order of flushes and rename, what the new file keeps of the old, links,
// the temporary names, and what a failure leaves. This binary is linked with fsync and rename
// wrapped, so that the calls can be recorded.

#include "machine/files/FileReplace.h"
#include "machine/registry/RegistryStore.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::readFile;
using testing_support::TestFolder;
using testing_support::writeFile;

namespace {

std::mutex g_callsMutex;
std::vector<std::string> g_calls;
bool g_recording = false;

void record(std::string call)
{
    std::lock_guard lock(g_callsMutex);
    if (g_recording)
        g_calls.push_back(std::move(call));
}

std::string pathOf(int fd)
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    return n < 0 ? std::string() : std::string(path, static_cast<size_t>(n));
}

class Recording {
public:
    Recording()
    {
        std::lock_guard lock(g_callsMutex);
        g_calls.clear();
        g_recording = true;
    }
    ~Recording()
    {
        std::lock_guard lock(g_callsMutex);
        g_recording = false;
    }
    std::vector<std::string> calls() const
    {
        std::lock_guard lock(g_callsMutex);
        return g_calls;
    }
};

} // namespace

extern "C" {
int __real_fsync(int fd);
int __real_rename(const char* from, const char* to);

int __wrap_fsync(int fd)
{
    record("fsync " + pathOf(fd));
    return __real_fsync(fd);
}

int __wrap_rename(const char* from, const char* to)
{
    record(std::string("rename ") + from + " " + to);
    return __real_rename(from, to);
}
}

namespace {

std::vector<std::string> names(const std::filesystem::path& folder)
{
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The temporary file is flushed before it is renamed, and the folder after: otherwise a power
// loss can leave an empty file under the name.
void expectFlushRenameFlush(const std::vector<std::string>& calls, const std::filesystem::path& target)
{
    const std::string folder = target.parent_path().string();
    auto renameAt = std::find_if(calls.begin(), calls.end(), [&](const std::string& c) {
        return c.starts_with("rename ") && c.ends_with(" " + target.string());
    });
    ASSERT_NE(renameAt, calls.end()) << "no rename onto " << target;
    const std::string temp = renameAt->substr(7, renameAt->size() - 8 - target.string().size());
    EXPECT_TRUE(machine::isTemporaryName(std::filesystem::path(temp).filename().string())) << temp;
    EXPECT_EQ(std::filesystem::path(temp).parent_path(), target.parent_path());
    EXPECT_NE(std::find(calls.begin(), renameAt, "fsync " + temp), renameAt) << "temporary file not flushed before the rename";
    EXPECT_NE(std::find(renameAt, calls.end(), "fsync " + folder), calls.end()) << "folder not flushed after the rename";
}

TEST(FileReplace, FlushesTheFileBeforeTheRenameAndTheFolderAfter)
{
    TestFolder folder;
    writeFile(folder / "file", "old");
    Recording recording;
    ASSERT_EQ(machine::replaceFile(folder / "file", "new"), 0);
    expectFlushRenameFlush(recording.calls(), folder / "file");
    EXPECT_EQ(readFile(folder / "file"), "new");
}

TEST(FileReplace, RegistryStoreFlushesBeforeItRenames)
{
    TestFolder folder;
    writeFile(folder / "system.reg", "WINE REGISTRY Version 2\n\n[Software] 1\n");
    machine::RegistryStore store(folder / "system.reg");
    Recording recording;
    ASSERT_EQ(store.update([](machine::RegistryFile& file) {
        return file.setValue(u"Software", {u"x", 4, {1, 0, 0, 0}}, machine::RegistryTime::now());
    }), machine::RegistryStore::Status::Ok);
    expectFlushRenameFlush(recording.calls(), folder / "system.reg");
}

TEST(FileReplace, KeepsOwnerGroupAndModeOfTheFileItReplaces)
{
    TestFolder folder;
    const struct {
        mode_t mode;
        uid_t uid;
        gid_t gid;
    } cases[] = {{0600, 0, 0}, {0664, 4321, 4321}, {0640, 4321, 0}, {02755, 4322, 4323}, {0444, 0, 0}};
    for (const auto& c : cases) {
        const auto file = folder / ("file" + std::to_string(c.mode));
        writeFile(file, "old");
        const bool owned = ::chown(file.c_str(), c.uid, c.gid) == 0; // where the tests may
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        ASSERT_EQ(machine::replaceFile(file, "new"), 0);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        if (owned) {
            EXPECT_EQ(st.st_uid, c.uid);
            EXPECT_EQ(st.st_gid, c.gid);
        }
        EXPECT_EQ(readFile(file), "new");
    }
}

TEST(FileReplace, ThroughALinkTheLinkedFileIsReplacedAndTheLinkStays)
{
    TestFolder folder;
    std::filesystem::create_directories(folder / "elsewhere");
    writeFile(folder / "elsewhere/real", "old");
    ASSERT_EQ(::chmod((folder / "elsewhere/real").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("elsewhere/real", (folder / "link").c_str()), 0);
    ASSERT_EQ(::symlink("link", (folder / "link-to-link").c_str()), 0);

    ASSERT_EQ(machine::replaceFile(folder / "link-to-link", "new"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link-to-link"));
    EXPECT_EQ(readFile(folder / "elsewhere/real"), "new");
    struct stat st {};
    ASSERT_EQ(::stat((folder / "elsewhere/real").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(names(folder / "elsewhere"), std::vector<std::string>{"real"});

    // Asked not to follow, the link itself is replaced by the file.
    ASSERT_EQ(machine::replaceFile(folder / "link", "own", machine::Links::Refuse), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "link"));
    EXPECT_EQ(readFile(folder / "elsewhere/real"), "new");
}

TEST(FileReplace, AFailedReplaceLeavesTheOldFileAndNoTemporaryFile)
{
    TestFolder folder;
    std::filesystem::create_directories(folder / "a folder/inside");
    EXPECT_NE(machine::replaceFile(folder / "a folder", "new"), 0); // rename onto a folder fails
    EXPECT_TRUE(std::filesystem::is_directory(folder / "a folder/inside"));
    EXPECT_EQ(machine::replaceFile(folder / "missing/file", "new"), ENOENT);
    EXPECT_EQ(names(folder.path()), std::vector<std::string>{"a folder"});
}

TEST(FileReplace, TemporaryNamesAreRecognisedStrictly)
{
    pid_t writer = 0;
    EXPECT_TRUE(machine::isTemporaryName(".pellomarch-1234-0123456789abcdef.tmp", &writer));
    EXPECT_EQ(writer, 1234);
    EXPECT_TRUE(machine::isTemporaryName(".lnk-77-0.tmp", &writer));
    EXPECT_EQ(writer, 77);
    const char* notOurs[] = {
        "system.reg.pellomarch-backup",
        "system.reg.abcdef",
        "system.reg.pellomarch-Ab12Cd",
        "system.reg.pellomarch-lock",
        ".pellomarch-1234-0123456789ABCDEF.tmp",
        ".pellomarch-1234-0123456789abcde.tmp",
        ".pellomarch-1234-0123456789abcdef0.tmp",
        ".pellomarch-01234-0123456789abcdef.tmp",
        ".pellomarch-0-0123456789abcdef.tmp",
        ".pellomarch--0123456789abcdef.tmp",
        ".pellomarch-99999999999-0123456789abcdef.tmp",
        ".pellomarch-1234-0123456789abcdef.tmp.bak",
        "x.pellomarch-1234-0123456789abcdef.tmp",
        ".pellomarch-1234_0123456789abcdef.tmp",
        ".lnk-77-0.tmpx",
        ".lnk-77-00.tmp",
        ".lnk-77.tmp",
        ".lnk-x-1.tmp",
        "My Program.lnk",
    };
    for (const char* name : notOurs)
        EXPECT_FALSE(machine::isTemporaryName(name)) << name;
}

TEST(FileReplace, LeftoversOfEndedWritersGoAndNothingElse)
{
    TestFolder folder;
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string dead = ".pellomarch-" + std::to_string(ended) + "-0123456789abcdef.tmp";
    const std::string deadLink = ".lnk-" + std::to_string(ended) + "-3.tmp";
    const std::string alive = ".pellomarch-" + std::to_string(::getppid()) + "-0123456789abcdef.tmp";
    for (const std::string& name : {dead, deadLink, alive, std::string("system.reg.pellomarch-backup"),
                                    std::string("system.reg.abcdef"), std::string("system.reg")})
        writeFile(folder / name, "x");
    machine::removeLeftoverTemporaries(folder.path());
    EXPECT_EQ(names(folder.path()), (std::vector<std::string>{alive, "system.reg", "system.reg.abcdef",
                                                       "system.reg.pellomarch-backup"}));
}

TEST(FileReplace, TemporaryFilesAreNewAndPrivate)
{
    TestFolder folder;
    std::optional<machine::TemporaryFile> temp = machine::createTemporaryFile(folder.path());
    ASSERT_TRUE(temp);
    struct stat st {};
    ASSERT_EQ(::fstat(temp->fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(machine::isTemporaryName(temp->path.filename().string()));
    ASSERT_EQ(::write(temp->fd, "abc", 3), 3);
    ASSERT_EQ(machine::commitTemporaryFile(*temp, folder / "new file"), 0);
    EXPECT_EQ(readFile(folder / "new file"), "abc");
    ASSERT_EQ(::stat((folder / "new file").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~machine::creationMask());
    EXPECT_EQ(names(folder.path()), std::vector<std::string>{"new file"});
}

} // namespace
