#include "machine/registry/RegistryStore.h"

#include "machine/live/WineServer.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using machine::RegistryFile;
using machine::RegistryStore;
using machine::RegistryTime;
using machine::RegistryValue;
using testing_support::readFile;
using testing_support::TestFolder;
using testing_support::writeFile;

namespace {

const std::u16string RunKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\RunKey";
const std::string Initial = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n"
                            "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\RunKey] 1\n#time=1\n\"first\"=\"1\"\n";

RegistryValue dword(std::u16string name, std::uint8_t n)
{
    return { std::move(name), 4, { n, 0, 0, 0 } };
}

RegistryStore::Status addValue(RegistryStore& store, std::u16string name)
{
    return store.update([&](RegistryFile& file) { return file.setValue(RunKey, dword(std::move(name), 1), RegistryTime::now()); });
}

std::vector<std::u16string> valueNames(const std::filesystem::path& file)
{
    auto parsed = RegistryFile::parse(readFile(file));
    std::vector<std::u16string> names;
    if (parsed)
        for (const auto& value : parsed->values(RunKey))
            names.push_back(value.name);
    return names;
}

// A process that holds a write lock on a file, as a running Wine server holds its `lock`.
class LockHolder {
public:
    explicit LockHolder(const std::filesystem::path& file)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            throw std::runtime_error("pipe");
        m_child = ::fork();
        if (m_child == 0) {
            int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
            struct flock lock{};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            if (fd < 0 || ::fcntl(fd, F_SETLK, &lock) != 0)
                ::_exit(1);
            char c = 1;
            (void)!::write(ready[1], &c, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char c = 0;
        (void)!::read(ready[0], &c, 1);
        ::close(ready[0]);
        if (c != 1)
            throw std::runtime_error("could not take the lock");
    }
    ~LockHolder()
    {
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
    }

private:
    pid_t m_child = -1;
};

} // namespace

TEST(RegistryStore, ChangesOfAnotherWriterAreNeverLost)
{
    TestFolder folder;
    writeFile(folder / "system.reg", Initial);
    RegistryStore mine(folder / "system.reg"), theirs(folder / "system.reg");
    RegistryStore::Status status;
    ASSERT_TRUE(mine.load(status)); // cached from here on

    ASSERT_EQ(addValue(theirs, u"theirs"), RegistryStore::Status::Ok);
    ASSERT_EQ(addValue(mine, u"mine"), RegistryStore::Status::Ok);
    EXPECT_EQ(valueNames(folder / "system.reg"), (std::vector<std::u16string>{ u"first", u"theirs", u"mine" }));
    auto seen = theirs.load(status);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->values(RunKey).size(), 3u);
}

TEST(RegistryStore, ConcurrentProcessesKeepEveryChange)
{
    TestFolder folder;
    writeFile(folder / "system.reg", Initial);
    constexpr int Processes = 4, Each = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < Processes; ++p) {
        pid_t child = ::fork();
        if (child == 0) {
            RegistryStore store(folder / "system.reg");
            int failures = 0;
            for (int i = 0; i < Each; ++i) {
                std::string name = "p" + std::to_string(p) + "-" + std::to_string(i);
                failures += addValue(store, std::u16string(name.begin(), name.end())) != RegistryStore::Status::Ok;
            }
            ::_exit(failures ? 1 : 0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(valueNames(folder / "system.reg").size(), 1u + Processes * Each);
}

TEST(RegistryStore, MalformedFileIsNeitherReadNorWritten)
{
    TestFolder folder;
    const std::string bytes = Initial + "\"broken\"=hex:0";
    writeFile(folder / "system.reg", bytes);
    RegistryStore store(folder / "system.reg");
    RegistryStore::Status status;
    EXPECT_FALSE(store.load(status));
    EXPECT_EQ(status, RegistryStore::Status::BadFile);
    bool called = false;
    EXPECT_EQ(store.update([&](RegistryFile&) { return called = true; }), RegistryStore::Status::BadFile);
    EXPECT_FALSE(called);
    EXPECT_EQ(readFile(folder / "system.reg"), bytes);
}

TEST(RegistryStore, ReadOnlyFileOrFolderRefusesChanges)
{
    for (const char* what : { "file", "folder" }) {
        SCOPED_TRACE(what);
        TestFolder folder;
        writeFile(folder / "system.reg", Initial);
        auto target = std::string(what) == "file" ? folder / "system.reg" : folder.path();
        struct stat st{};
        ::stat(target.c_str(), &st);
        ::chmod(target.c_str(), st.st_mode & ~0222);
        RegistryStore store(folder / "system.reg");
        EXPECT_FALSE(store.writable());
        EXPECT_EQ(addValue(store, u"x"), RegistryStore::Status::AccessDenied);
        RegistryStore::Status status;
        EXPECT_TRUE(store.load(status)); // reading still works
        ::chmod(target.c_str(), st.st_mode);
        EXPECT_EQ(readFile(folder / "system.reg"), Initial);
        EXPECT_TRUE(store.writable());
    }
}

TEST(RegistryStore, RunningWineServerRefusesChanges)
{
    TestFolder folder;
    writeFile(folder / "system.reg", Initial);
    RegistryStore store(folder / "system.reg");

    // The form where the prefix names its server folder under /tmp.
    std::string named = folder.path().filename().string() + "-server";
    writeFile(folder / "wineserver", named + "\n");
    auto files = machine::WineServer::lockFiles(folder.path());
    ASSERT_FALSE(files.empty());
    struct stat st{};
    ::stat(folder.path().c_str(), &st);
    char leaf[64];
    std::snprintf(leaf, sizeof leaf, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    EXPECT_EQ(files[0], std::filesystem::path("/tmp") / named / leaf / "lock");
    EXPECT_NE(std::find(files.begin(), files.end(),
                        std::filesystem::path("/tmp/.wine-" + std::to_string(::getuid())) / leaf / "lock"),
              files.end());

    std::filesystem::create_directories(files[0].parent_path());
    {
        EXPECT_TRUE(store.writable()); // a folder without a held lock is a server that ended
        LockHolder server(files[0]);
        EXPECT_TRUE(machine::WineServer::isRunning(folder.path()));
        EXPECT_FALSE(store.writable());
        EXPECT_EQ(addValue(store, u"x"), RegistryStore::Status::AccessDenied);
    }
    EXPECT_TRUE(store.writable());
    std::filesystem::remove_all(std::filesystem::path("/tmp") / named);
    EXPECT_EQ(readFile(folder / "system.reg"), Initial);
}

// Reading takes no lock and makes nothing, however often and after whatever another process wrote;
// a deferred change neither, until it is written: the lock comes with the first write.
TEST(RegistryStore, ReadingMakesNothingAndTheLockComesWithTheFirstWrite)
{
    TestFolder folder;
    writeFile(folder / "system.reg", Initial);
    const auto before = testing_support::folderContents(folder.path());
    RegistryStore store(folder / "system.reg");
    RegistryStore::Status status;
    ASSERT_TRUE(store.load(status));
    {
        RegistryStore other(folder / "system.reg");
        ASSERT_EQ(addValue(other, u"second"), RegistryStore::Status::Ok);
    }
    std::filesystem::remove(folder / "system.reg.pellomarch-lock");
    const auto changed = testing_support::folderContents(folder.path());
    ASSERT_NE(changed, before);
    ASSERT_TRUE(store.load(status));
    EXPECT_EQ(store.current()->values(RunKey).size(), 2u);
    bool applied = false;
    ASSERT_EQ(store.defer([](RegistryFile& file) { return file.setValue(RunKey, dword(u"third", 3), RegistryTime::now()); },
                          applied),
              RegistryStore::Status::Ok);
    ASSERT_TRUE(applied);
    EXPECT_EQ(testing_support::folderContents(folder.path()), changed);
    ASSERT_EQ(store.flush(), RegistryStore::Status::Ok);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "system.reg.pellomarch-lock"));
}

TEST(RegistryStore, ReplacesTheFileWholeKeepsItsModeAndLeavesNoTemporaryFile)
{
    TestFolder folder;
    writeFile(folder / "system.reg", Initial);
    ::chmod((folder / "system.reg").c_str(), 0640);
    struct stat before{};
    ::stat((folder / "system.reg").c_str(), &before);
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    writeFile(folder / (".pellomarch-" + std::to_string(ended) + "-00000000deadbeef.tmp"), "left by a writer that was killed");
    RegistryStore store(folder / "system.reg");
    ASSERT_EQ(addValue(store, u"x"), RegistryStore::Status::Ok);

    struct stat after{};
    ::stat((folder / "system.reg").c_str(), &after);
    EXPECT_NE(after.st_ino, before.st_ino); // renamed into place, not written over
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{ "system.reg", "system.reg.pellomarch-lock" }));
    // A change that changes nothing writes nothing.
    EXPECT_EQ(store.update([](RegistryFile&) { return false; }), RegistryStore::Status::Ok);
    struct stat unchanged{};
    ::stat((folder / "system.reg").c_str(), &unchanged);
    EXPECT_EQ(unchanged.st_ino, after.st_ino);
}

TEST(RegistryStore, WriterKilledMidwayLeavesTheOldFileOrTheNew)
{
    TestFolder folder;
    writeFile(folder / "system.reg", Initial);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        auto before = valueNames(folder / "system.reg").size();
        pid_t child = ::fork();
        if (child == 0) {
            RegistryStore store(folder / "system.reg");
            for (int i = 0;; ++i) {
                std::string name = "r" + std::to_string(round) + "-" + std::to_string(i);
                addValue(store, std::u16string(name.begin(), name.end()));
            }
        }
        ::usleep(20000 + 7000 * round);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        auto names = valueNames(folder / "system.reg");
        ASSERT_GE(names.size(), before); // parses, and holds every change that was made whole
        for (std::size_t i = before; i < names.size(); ++i) {
            std::string expected = "r" + std::to_string(round) + "-" + std::to_string(i - before);
            EXPECT_EQ(names[i], std::u16string(expected.begin(), expected.end()));
        }
        RegistryStore store(folder / "system.reg");
        ASSERT_EQ(addValue(store, u"after-" + std::u16string(1, u'0' + round)), RegistryStore::Status::Ok);
    }
    std::size_t entries = std::distance(std::filesystem::directory_iterator(folder.path()), {});
    EXPECT_EQ(entries, 2u); // the file and its lock: no temporary file stays
}

namespace {

constexpr uid_t Owner = 4101, Member = 4102, Stranger = 4103;
constexpr gid_t Shared = 4200;

// Runs `call` in a child with another user's identity (the tests run as root); its exit code, or
// -1 when it could not take the identity or died.
int asUser(uid_t uid, std::vector<gid_t> groups, const std::function<int()>& call)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(20);
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(groups[0], groups[0], groups[0]) != 0
            || ::setresuid(uid, uid, uid) != 0)
            ::_exit(200);
        ::_exit(call());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

struct Owned {
    uid_t uid;
    gid_t gid;
    mode_t mode;
};

Owned ownedOf(const std::filesystem::path& file)
{
    struct stat st{};
    ::lstat(file.c_str(), &st);
    return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

} // namespace

TEST(RegistryStore, AGroupSharedFileStaysSharedAndAStaleLockOfAnotherUserBlocksNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as several users";
    TestFolder folder("shared", "/tmp"); // other users write in it
    const auto prefix = folder / "prefix";
    std::filesystem::create_directories(prefix);
    ASSERT_EQ(::chown(prefix.c_str(), Owner, Shared), 0);
    ASSERT_EQ(::chmod(prefix.c_str(), 02775), 0);
    ::chmod(folder.path().c_str(), 0755);
    writeFile(prefix / "system.reg", Initial);
    ASSERT_EQ(::chown((prefix / "system.reg").c_str(), Owner, Shared), 0);
    ASSERT_EQ(::chmod((prefix / "system.reg").c_str(), 0664), 0);
    // Left by a writer of another user, readable but not writable by the others.
    writeFile(prefix / "system.reg.pellomarch-lock");
    ASSERT_EQ(::chown((prefix / "system.reg.pellomarch-lock").c_str(), Stranger, Stranger), 0);
    ASSERT_EQ(::chmod((prefix / "system.reg.pellomarch-lock").c_str(), 0644), 0);

    int round = 0;
    for (uid_t writer : {Member, Owner, Member}) {
        SCOPED_TRACE(writer);
        ++round;
        EXPECT_EQ(asUser(writer, {writer, Shared}, [&] {
            RegistryStore store(prefix / "system.reg");
            const std::string name = "by " + std::to_string(writer) + " " + std::to_string(round);
            return static_cast<int>(addValue(store, std::u16string(name.begin(), name.end())));
        }), static_cast<int>(RegistryStore::Status::Ok));
        const Owned after = ownedOf(prefix / "system.reg");
        EXPECT_EQ(after.gid, Shared);
        EXPECT_EQ(after.mode, 0664u);
    }
    EXPECT_EQ(valueNames(prefix / "system.reg").size(), 4u);
}

TEST(RegistryStore, ARootWriteKeepsTheOwnerAndMakesTheLockLikeTheFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to own files for another user";
    TestFolder folder("shared", "/tmp"); // its owner writes in it
    ASSERT_EQ(::chown(folder.path().c_str(), Owner, Shared), 0);
    writeFile(folder / "system.reg", Initial);
    ASSERT_EQ(::chown((folder / "system.reg").c_str(), Owner, Shared), 0);
    ASSERT_EQ(::chmod((folder / "system.reg").c_str(), 0660), 0);
    RegistryStore store(folder / "system.reg");
    ASSERT_EQ(addValue(store, u"sudo"), RegistryStore::Status::Ok);
    for (const char* name : {"system.reg", "system.reg.pellomarch-lock"}) {
        const Owned owned = ownedOf(folder / name);
        EXPECT_EQ(owned.uid, Owner) << name;
        EXPECT_EQ(owned.gid, Shared) << name;
        EXPECT_EQ(owned.mode, 0660u) << name;
    }
    // The owner writes on after the root's write.
    EXPECT_EQ(asUser(Owner, {Shared}, [&] {
        RegistryStore own(folder / "system.reg");
        return static_cast<int>(addValue(own, u"owner"));
    }), static_cast<int>(RegistryStore::Status::Ok));
}

TEST(RegistryStore, TheLockNeverFollowsOrOpensWhatIsPlantedAtItsName)
{
    TestFolder folder;
    writeFile(folder / "system.reg", Initial);
    const auto lock = folder / "system.reg.pellomarch-lock";
    const std::function<void()> plants[] = {
        [&] { std::filesystem::create_symlink(folder / "planted", lock); },          // dangling
        [&] { writeFile(folder / "victim"); std::filesystem::create_symlink(folder / "victim", lock); },
        [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); },
    };
    for (const auto& plant : plants) {
        std::filesystem::remove(lock);
        std::filesystem::remove(folder / "victim");
        plant();
        RegistryStore store(folder / "system.reg");
        EXPECT_NE(addValue(store, u"x"), RegistryStore::Status::Ok);
        EXPECT_NE(store.error().find("lock file"), std::string::npos) << store.error();
        EXPECT_FALSE(std::filesystem::exists(folder / "planted"));
        EXPECT_EQ(readFile(folder / "system.reg"), Initial);
    }
}

TEST(RegistryStore, AFifoAsTheFileFailsToLoadWithoutWaiting)
{
    TestFolder folder;
    ASSERT_EQ(::mkfifo((folder / "system.reg").c_str(), 0644), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(10);
        RegistryStore store(folder / "system.reg");
        RegistryStore::Status status;
        const bool loaded = store.load(status) != nullptr;
        ::_exit(!loaded && addValue(store, u"x") != RegistryStore::Status::Ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "hung or loaded a FIFO";
}

TEST(RegistryStore, TwoRootsWhoseFileIsALinkToOneFileLoseNoChange)
{
    TestFolder folder;
    writeFile(folder / "shared/system.reg", Initial);
    for (const char* root : {"one", "two"}) {
        std::filesystem::create_directories(folder / root);
        std::filesystem::create_symlink("../shared/system.reg", folder / root / "system.reg");
    }
    constexpr int PerRoot = 2, Each = 40;
    std::vector<pid_t> children;
    for (const char* root : {"one", "two"}) {
        for (int p = 0; p < PerRoot; ++p) {
            const pid_t child = ::fork();
            if (child == 0) {
                RegistryStore store(folder / root / "system.reg");
                int failures = 0;
                for (int i = 0; i < Each; ++i) {
                    const std::string name = std::string(root) + std::to_string(p) + "-" + std::to_string(i);
                    failures += addValue(store, std::u16string(name.begin(), name.end())) != RegistryStore::Status::Ok;
                }
                ::_exit(failures ? 1 : 0);
            }
            children.push_back(child);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(valueNames(folder / "shared/system.reg").size(), 1u + 2 * PerRoot * Each);
    for (const char* root : {"one", "two"}) {
        EXPECT_TRUE(std::filesystem::is_symlink(folder / root / "system.reg"));
        EXPECT_FALSE(std::filesystem::exists(folder / root / "system.reg.pellomarch-lock"));
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "shared/system.reg.pellomarch-lock"));
}

TEST(RegistryStore, ALargeFileReadsAsItWasWhenReplacedAndIsWrittenBackByteForByte)
{
    // Tens of megabytes of other programs' keys, written as no writer of ours would write them.
    std::string others;
    for (int i = 0; others.size() < (std::size_t(40) << 20); ++i)
        others += "\n[Software\\\\Vendor" + std::to_string(i) + "]  " + std::to_string(i) + "\n#time=1d0\n;; a note\n\"a\"=dword:00000001\n"
                  "\"b\"=hex:01,02,\\\n  03\n@=\"" + std::string(400, 'x') + "\"\n";
    TestFolder folder;
    writeFile(folder / "system.reg", Initial + others);
    RegistryStore mine(folder / "system.reg"), theirs(folder / "system.reg");
    RegistryStore::Status status;
    std::shared_ptr<const RegistryFile> before = mine.load(status);
    ASSERT_TRUE(before) << mine.error();

    ASSERT_EQ(addValue(theirs, u"theirs"), RegistryStore::Status::Ok);
    // The model read before the file was replaced still reads the file as it was then.
    ASSERT_EQ(before->values(RunKey).size(), 1u);
    EXPECT_EQ(before->value(u"Software\\Vendor7", u"a")->data, (std::vector<std::uint8_t>{ 1, 0, 0, 0 }));

    ASSERT_EQ(addValue(mine, u"mine"), RegistryStore::Status::Ok);
    EXPECT_EQ(valueNames(folder / "system.reg"), (std::vector<std::u16string>{ u"first", u"theirs", u"mine" }));
    const std::string after = readFile(folder / "system.reg");
    ASSERT_GE(after.size(), others.size());
    EXPECT_TRUE(after.ends_with(others)); // every key not changed, as it was
    auto reread = mine.load(status);
    ASSERT_TRUE(reread);
    EXPECT_TRUE(reread->check());
}
