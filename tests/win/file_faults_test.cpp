// Hostile things at the names the file functions, the profile functions and the link writer use:
// look-alike names, read-only files, temporary files, links that leave the machine, FIFOs and
// devices, huge files. Each call that could hang runs in a child bounded by an alarm.

#include "win/FileApi.h"
#include "win/FileIo.h"
#include "win/Profile.h"
#include "win/ShellLink.h"

#include "machine/root/MachineRoot.h"
#include "machine/paths/PathMapping.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using machine::MachineRoot;
using testing_support::readFile;
using testing_support::ScopedEnv;
using testing_support::TestFolder;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

// Ends in a backslash so that a file name or a pattern can be appended directly; startup() in the
// fixture is the same folder seen from the host.
constexpr const char* Startup = "C:\\WINDOWS\\Start Menu\\Programs\\StartUp\\";

// The child's exit code, or -1 when it hung (ended by the alarm) or crashed.
int bounded(const std::function<int()>& call)
{
    const pid_t child = ::fork();
    // The child works on a copy of the process, so a hang or crash costs only the child. Leaving
    // by _exit skips the fixture's destructors and gtest's own reporting, which belong to the
    // parent. A failed expectation inside the call would not reach the parent either, so callers
    // put their verdict in the return value.
    if (child == 0) {
        ::alarm(10);
        ::_exit(call());
    }
    int status = 0;
    // A child ended by a signal, SIGALRM included, has not "exited", which is how a hang becomes
    // -1. An exit status keeps only the low eight bits, 0 to 255, so -1 can't be mistaken for a
    // verdict; calls should return small non-negative numbers.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The folder as the Windows functions show it, sorted so that tests can compare with a literal
// list. A failed search and a search without matches both give an empty list.
std::vector<std::string> listed(const std::string& pattern)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileA has already filled in the first match, so the body must run before
    // FindNextFileA overwrites it.
    do
        if (std::string(data.cFileName) != "." && std::string(data.cFileName) != "..")
            names.push_back(data.cFileName);
    while (FindNextFileA(h, &data));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

// The folder as the host sees it, including names that listed() leaves out. Comparing the two
// shows what was hidden and what was really removed.
std::vector<std::string> onDisk(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

HRESULT saveLink(const std::string& windowsPath)
{
    IShellLinkA* link = nullptr;
    if (CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                         reinterpret_cast<LPVOID*>(&link)) != S_OK)
        return E_FAIL;
    IPersistFile* file = nullptr;
    link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    link->SetPath("C:\\agent.exe");
    // Widens byte by byte, which is right only for ASCII paths; the callers here pass nothing
    // else.
    std::u16string name(windowsPath.begin(), windowsPath.end());
    const HRESULT hr = file->Save(name.c_str(), TRUE);
    // QueryInterface took a reference of its own, so both pointers have to be released.
    file->Release();
    link->Release();
    return hr;
}

class FileFaultsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The members, m_env among them, are built before SetUp runs, so dropping the current
        // machine here makes current() open the one below m_tmp. The tests use the WINDOWS and
        // StartUp folders without creating them, so this has to come first.
        MachineRoot::reset();
        ASSERT_NE(MachineRoot::current(), nullptr) << MachineRoot::error();
    }
    void TearDown() override { MachineRoot::reset(); }

    fs::path root() const { return m_tmp / "root"; }
    fs::path windows() const { return root() / "drive_c/WINDOWS"; }
    fs::path startup() const { return windows() / "Start Menu/Programs/StartUp"; }

    TestFolder m_tmp;
    // Declared after m_tmp because its initializer uses it. Members are destroyed in reverse, so
    // the variable is restored before the folder object goes.
    ScopedEnv m_env{"PELLOMARCH_ROOT", (m_tmp / "root").string()};
};

TEST_F(FileFaultsTest, ReadOnlyFilesAreNotDeleted)
{
    // A file counts as read-only when no write bit is set for anyone: 0464 lets only the group
    // write and is still deleted, while 0555 has no write bit and stays. The host would not refuse
    // by itself, since unlinking asks for write permission on the folder and not on the file.
    const struct {
        const char* name;
        mode_t mode;
        bool deleted;
    } cases[] = {{"r.Lnk", 0444, false}, {"owner-r.Lnk", 0400, false}, {"rx.Lnk", 0555, false},
                 {"group-w.Lnk", 0464, true}, {"w.Lnk", 0200, true}, {"rw.Lnk", 0644, true}};
    for (const auto& c : cases) {
        writeFile(startup() / c.name, "x");
        ASSERT_EQ(::chmod((startup() / c.name).c_str(), c.mode), 0);
        // Cleared so that an error left by the previous case can't pass for this one's, and so
        // that a successful delete can be seen to leave 0.
        SetLastError(0);
        const BOOL result = DeleteFileA((std::string(Startup) + c.name).c_str());
        EXPECT_EQ(result, c.deleted ? TRUE : FALSE) << c.name;
        EXPECT_EQ(GetLastError(), c.deleted ? 0u : static_cast<DWORD>(ERROR_ACCESS_DENIED)) << c.name;
        EXPECT_EQ(fs::exists(startup() / c.name), !c.deleted) << c.name;
    }
}

TEST_F(FileFaultsTest, LookAlikeNamesEachReachOnlyTheirOwnFile)
{
    // Host names whose Windows names a naive mapping gives twice: a character a Windows name cannot
    // hold, and the private-use character that stands for it written literally.
    const std::string files[] = {
        "p:q.lnk", "p\xEF\x80\xBAq.lnk",   // ':' and U+F03A
        "a\\b.lnk", "a\xEF\x81\x9C" "b.lnk", // '\' and U+F05C
        "c\xFF.lnk", "c\xEF\x83\xBF.lnk",   // an invalid byte and U+F0FF
    };
    for (const std::string& name : files)
        writeFile(startup() / name, name);
    const std::vector<std::string> names = listed(std::string(Startup) + "*.lnk");
    // All six must be listed before distinctness means anything: a name dropped from the listing
    // would also leave the rest without duplicates.
    ASSERT_EQ(names.size(), std::size(files));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "two rows look alike";

    // Each listed name, deleted, removes exactly the file listed under it.
    for (const std::string& host : files) {
        const std::string windows = machine::hostNameToWindows(host);
        ASSERT_NE(std::find(names.begin(), names.end(), windows), names.end()) << host;
        // The mapping has to be reversible, or two host files would share one Windows name and a
        // delete could hit the wrong one.
        EXPECT_EQ(machine::windowsNameToHost(windows), host);
        // Counting before and after catches a delete that takes the look-alike along with the file
        // asked for.
        const size_t before = onDisk(startup()).size();
        ASSERT_TRUE(DeleteFileA((std::string(Startup) + windows).c_str())) << host;
        EXPECT_FALSE(fs::exists(fs::symlink_status(startup() / host))) << host;
        EXPECT_EQ(onDisk(startup()).size(), before - 1) << host;
    }
}

TEST_F(FileFaultsTest, TemporaryFilesAreNeverListedAndLeftoversOfKilledWritersGo)
{
    // Yields a process id that belonged to a real process and is now free. The wait matters: until
    // it is reaped, an ended child still occupies its id and could pass for a running writer.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string dead = std::to_string(ended);
    // The parent of the test process is running and is not the test itself, so its id stands for
    // another writer still at work.
    const std::string alive = std::to_string(::getppid());
    for (const std::string& name : {".lnk-" + dead + "-3.tmp", ".pellomarch-" + dead + "-0123456789abcdef.tmp",
                                    ".pellomarch-" + alive + "-0123456789abcdef.tmp", std::string(".lnk-1-2.tmp.bak"),
                                    std::string("notes.tmp")})
        writeFile(startup() / name, "x");
    // The three temporaries are hidden whether their writer lives or not. The last two names only
    // resemble temporaries, by a further suffix or by the ending alone, and must stay visible.
    EXPECT_EQ(listed(std::string(Startup) + "*"), (std::vector<std::string>{".lnk-1-2.tmp.bak", "notes.tmp"}));

    ASSERT_EQ(saveLink(std::string(Startup) + "Agent.Lnk"), S_OK);
    // Saving swept away the two files carrying the dead id. The one with the living id stays,
    // because its writer may still need it. The order is that of the bytes: '.' before 'A' before
    // 'n'.
    EXPECT_EQ(onDisk(startup()), (std::vector<std::string>{".lnk-1-2.tmp.bak", ".pellomarch-" + alive + "-0123456789abcdef.tmp",
                                                           "Agent.Lnk", "notes.tmp"}));
}

TEST_F(FileFaultsTest, LinkWritersKilledMidwayLeaveWholeLinksAndNothingListedOrKept)
{
    constexpr int Kills = 100;
    // The fixed seed repeats the same delays on each run, though scheduling still decides where in
    // a save the kill lands.
    std::mt19937 random(20261222);
    // Microseconds, as passed to usleep: up to 3 ms, from before the first save to some way into
    // the loop.
    std::uniform_int_distribution<int> delay(0, 3000);
    int leftBehind = 0, checked = 0;
    for (int kill = 0; kill < Kills; ++kill) {
        SCOPED_TRACE(kill);
        const pid_t child = ::fork();
        if (child == 0) {
            // Runs until SIGKILL, which can't be caught, so no cleanup code gets a chance. Cycling
            // through three names makes later saves replace links that already exist.
            for (int i = 0;; ++i)
                saveLink(std::string(Startup) + "Agent " + std::to_string(i % 3) + ".Lnk");
        }
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(child, SIGKILL);
        // After the wait the child no longer writes, so the folder holds still for the checks, and
        // its id is free, so a later save can tell that the writer is gone.
        ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        const std::vector<std::string> files = onDisk(startup());
        // Temporary names start with a dot. How many survive depends on timing, so the sum is
        // recorded below and not asserted.
        leftBehind += std::count_if(files.begin(), files.end(), [](const std::string& n) { return n.starts_with('.'); });
        // Whatever the listing shows is a whole link.
        for (const std::string& name : listed(std::string(Startup) + "*")) {
            ASSERT_TRUE(name.starts_with("Agent ")) << name;
            IShellLinkA* link = nullptr;
            ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                       reinterpret_cast<LPVOID*>(&link)), S_OK);
            IPersistFile* file = nullptr;
            link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
            const std::string path = std::string(Startup) + name;
            EXPECT_EQ(file->Load(std::u16string(path.begin(), path.end()).c_str(), 0), S_OK) << name;
            ++checked;
            file->Release();
            link->Release();
        }
    }
    // No writer is left running, so this one save must clear whatever temporaries remain.
    ASSERT_EQ(saveLink(std::string(Startup) + "Agent 0.Lnk"), S_OK);
    const std::vector<std::string> files = onDisk(startup());
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const std::string& n) { return n.starts_with('.'); }), 0)
        << "the next writer keeps what killed writers left";
    RecordProperty("TemporaryFilesSeenAfterKills", leftBehind);
    RecordProperty("LinksCheckedAfterKills", checked);
}

TEST_F(FileFaultsTest, AStartupFolderLinkedOutOfTheMachineIsNotFollowed)
{
    fs::create_directories(m_tmp / "outside");
    writeFile(m_tmp / "outside/victim.Lnk", "kept");
    for (const fs::path& target : {fs::path("/"), m_tmp / "outside"}) {
        SCOPED_TRACE(target.string());
        // remove_all takes away a symbolic link itself without entering its target. That matters
        // in the second round, when startup() is a link to "/".
        fs::remove_all(startup());
        fs::create_directory_symlink(target, startup());
        EXPECT_TRUE(listed(std::string(Startup) + "*").empty());
        EXPECT_FALSE(DeleteFileA((std::string(Startup) + "victim.Lnk").c_str()));
        EXPECT_NE(saveLink(std::string(Startup) + "x.Lnk"), S_OK);
        EXPECT_EQ(readFile(m_tmp / "outside/victim.Lnk"), "kept");
        EXPECT_FALSE(fs::exists(target / "x.Lnk"));
    }
    // An exact comparison, so a temporary file left outside by the refused save would show as
    // well.
    EXPECT_EQ(onDisk(m_tmp / "outside"), std::vector<std::string>{"victim.Lnk"});
}

TEST_F(FileFaultsTest, AStartupFolderLinkedInsideTheMachineIsFollowedLikeAJunction)
{
    fs::create_directories(root() / "drive_c/Elsewhere");
    writeFile(root() / "drive_c/Elsewhere/old.Lnk", "x");
    fs::remove_all(startup());
    // The target is resolved from the link's own folder, Programs: up through Start Menu and
    // WINDOWS to drive_c, then down to Elsewhere. It therefore never leaves the machine.
    fs::create_directory_symlink("../../../Elsewhere", startup());
    EXPECT_EQ(listed(std::string(Startup) + "*"), std::vector<std::string>{"old.Lnk"});
    EXPECT_EQ(saveLink(std::string(Startup) + "new.Lnk"), S_OK);
    EXPECT_TRUE(DeleteFileA((std::string(Startup) + "old.Lnk").c_str()));
    EXPECT_EQ(onDisk(root() / "drive_c/Elsewhere"), std::vector<std::string>{"new.Lnk"});
    EXPECT_TRUE(fs::is_symlink(startup()));
}

TEST_F(FileFaultsTest, ALinkFileLinkedOutOfTheMachineIsReplacedNotWrittenThrough)
{
    writeFile(m_tmp / "outside.txt", "kept");
    fs::create_symlink(m_tmp / "outside.txt", startup() / "Agent.Lnk");
    ASSERT_EQ(saveLink(std::string(Startup) + "Agent.Lnk"), S_OK);
    EXPECT_EQ(readFile(m_tmp / "outside.txt"), "kept");
    EXPECT_FALSE(fs::is_symlink(startup() / "Agent.Lnk"));
    // And removing such a link removes the link, never what it names.
    fs::remove(startup() / "Agent.Lnk");
    // The save above turned the name into a regular file, so the link has to be planted again for
    // the delete.
    fs::create_symlink(m_tmp / "outside.txt", startup() / "Agent.Lnk");
    EXPECT_TRUE(DeleteFileA((std::string(Startup) + "Agent.Lnk").c_str()));
    EXPECT_EQ(readFile(m_tmp / "outside.txt"), "kept");
}

TEST_F(FileFaultsTest, NothingButRegularFilesOpensAndNothingWaits)
{
    // Opening a FIFO normally blocks until the other end is opened, and /dev/zero can be read
    // without end, so each open runs in bounded().
    ASSERT_EQ(::mkfifo((windows() / "fifo").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", windows() / "zero");
    fs::create_directories(windows() / "folder");
    for (const char* name : {"fifo", "zero", "folder"}) {
        for (DWORD access : {GENERIC_READ, GENERIC_WRITE}) {
            const int result = bounded([&] {
                HANDLE h = CreateFileA((std::string("C:\\WINDOWS\\") + name).c_str(), access, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                // The error code is checked in the child, because its last error is not visible to
                // the parent. A hang gives -1 and a wrong outcome 1, so both fail the comparison
                // with 0.
                return h == INVALID_HANDLE_VALUE && GetLastError() == static_cast<DWORD>(ERROR_ACCESS_DENIED) ? 0 : 1;
            });
            EXPECT_EQ(result, 0) << name << " " << access;
        }
    }
    // A link planted where a new file is to be created is not followed.
    fs::create_symlink(m_tmp / "planted", windows() / "new.txt");
    // The link dangles: its target does not exist yet, so creating through it would bring
    // "planted" into being. CREATE_NEW must treat the link as a name already taken.
    EXPECT_EQ(CreateFileA("C:\\WINDOWS\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(fs::exists(m_tmp / "planted"));
}

TEST_F(FileFaultsTest, AProfileThatIsNoSmallFileIsNeitherReadNorReplaced)
{
    const fs::path ini = windows() / "PELLOMARCH.INI";
    // Each entry puts a different obstacle at the profile's name. The sparse file has to stay
    // last, because its size is checked after the loop.
    const std::function<void()> setUps[] = {
        [&] { ASSERT_EQ(::mkfifo(ini.c_str(), 0644), 0); },
        [&] { fs::create_symlink("/dev/zero", ini); },
        [&] { fs::create_directories(ini); },
        [&] {
            writeFile(ini, "[Recent File List]\r\nFile1=C:\\a.txt\r\n");
            fs::resize_file(ini, 300u << 20); // sparse: large without filling the disk
        },
    };
    for (const auto& setUp : setUps) {
        fs::remove_all(ini);
        setUp();
        // Takes the type of the name itself; following the link to /dev/zero would report a device
        // instead of a link.
        const auto before = fs::symlink_status(ini).type();
        const int result = bounded([] {
            // Filled beforehand so that a call that leaves the buffer alone is told apart from one
            // that hands back the default.
            char value[64] = "unchanged";
            GetPrivateProfileStringA("Recent File List", "File1", "default", value, sizeof value, "PELLOMARCH.INI");
            if (std::string(value) != "default")
                return 1;
            // The result names the failure: 1 when the read did not give the default, 2 when the
            // write claimed success, -1 for a hang.
            return WritePrivateProfileStringA("Recent File List", "File1", "C:\\b.txt", "PELLOMARCH.INI") ? 2 : 0;
        });
        EXPECT_EQ(result, 0) << static_cast<int>(before);
        EXPECT_EQ(fs::symlink_status(ini).type(), before);
    }
    // Still 300 * 1,048,576 = 314,572,800 bytes, so the refused write neither truncated nor
    // replaced the file.
    EXPECT_EQ(fs::file_size(ini), 300u << 20);
    std::vector<std::string> names = onDisk(windows());
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.starts_with('.'); }), 0);
}

TEST_F(FileFaultsTest, AProfileWriteFollowsNoLinkPlantedBesideIt)
{
    writeFile(m_tmp / "victim", "kept");
    // A writer that built the new contents under this predictable name would write through the
    // link into the victim.
    fs::create_symlink(m_tmp / "victim", windows() / "PELLOMARCH.INI.new");
    ASSERT_TRUE(WritePrivateProfileStringA("Recent File List", "File1", "C:\\b.txt", "PELLOMARCH.INI"));
    EXPECT_EQ(readFile(m_tmp / "victim"), "kept");
    char value[64];
    // Reading the value back shows that the write really took place, and that the victim was not
    // spared merely by a refusal.
    GetPrivateProfileStringA("Recent File List", "File1", "", value, sizeof value, "PELLOMARCH.INI");
    EXPECT_STREQ(value, "C:\\b.txt");
}

} // namespace
