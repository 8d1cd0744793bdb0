// A server that runs for the machine but whose Wine cannot be found: the registry is read from the
// file as it is, and nothing is written behind the server's back.

#include "win/Registry.h"

#include "machine/root/MachineRoot.h"
#include "machine/live/WineServer.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::readFile;
using testing_support::ScopedEnv;
using testing_support::TestFolder;
using testing_support::writeFile;

namespace {

const std::string Machine = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win32\n\n"
                            "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n#time=1da000000000000\n"
                            "\"Notes\"=\"C:\\\\notes.exe\"\n";

// Holds the server's lock of `prefix` from a child of this test, whose binary has no Wine beside it.
class ServerLock {
public:
    explicit ServerLock(const std::filesystem::path& prefix)
        : m_folder(machine::WineServer::lockFiles(prefix).front().parent_path())
    {
        std::filesystem::create_directories(m_folder);
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            int fd = ::open((m_folder / "lock").c_str(), O_RDWR | O_CREAT, 0600);
            struct flock lock{};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            char done = ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &done, 1);
            ::pause();
            ::_exit(0);
        }
        char done = 0;
        m_held = m_child > 0 && ::read(ready[0], &done, 1) == 1 && done == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~ServerLock()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
        std::filesystem::remove_all(m_folder);
    }
    bool held() const { return m_held; }

private:
    std::filesystem::path m_folder;
    pid_t m_child = -1;
    bool m_held = false;
};

TEST(RegistryWithAServerWithoutItsWine, ReadsTheFileAndRefusesWrites)
{
    TestFolder folder;
    writeFile(folder / "system.reg", Machine);
    ScopedEnv root("PELLOMARCH_ROOT", folder.path().string());
    machine::MachineRoot::reset();
    ServerLock lock(folder.path());
    ASSERT_TRUE(lock.held());
    ASSERT_TRUE(machine::WineServer::isRunning(folder.path()));

    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_ALL_ACCESS, &key),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetValueExA(HKEY_CLASSES_ROOT, "", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), ERROR_ACCESS_DENIED);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    char name[32];
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Notes");
    RegCloseKey(key);
    EXPECT_EQ(readFile(folder / "system.reg"), Machine);
    machine::MachineRoot::reset();
}

} // namespace
