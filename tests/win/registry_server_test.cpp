// A server that runs for the machine: where its Wine cannot be found, the registry is read from the
// file as it is, and nothing is written behind the server's back; where it can, the server is the
// registry.

#include "win/Registry.h"

#include "machine/root/MachineRoot.h"
#include "machine/live/WineServer.h"
#include "Shell.h"
#include "TestFolder.h"
#include "WinePrefix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>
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

bool waitUntil(const std::function<bool()>& condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A server our Wine reaches: keys are made, filled, emptied and deleted through it, each function
// answering as it does for the file, and the file behind the server stays as it was. A volatile key
// is this process's own and never reaches the server.
TEST(RegistryWithAServerOfOurWine, KeysAreMadeAndDeletedThroughIt)
{
    if (!testing_support::installed("wineboot") || !testing_support::installed("wineserver"))
        GTEST_SKIP() << "Wine is not installed";
    TestFolder folder;
    const std::filesystem::path prefix = folder / "prefix";
    ASSERT_TRUE(testing_support::makeWinePrefix(prefix));
    testing_support::WineServerStop stop(prefix);
    const std::string env = testing_support::wineEnv(prefix);
    ASSERT_EQ(testing_support::runShell(env + "wineserver -p >/dev/null 2>&1").status, 0);
    ASSERT_TRUE(waitUntil([&] { return machine::WineServer::isRunning(prefix); }));
    ScopedEnv root("PELLOMARCH_ROOT", prefix.string());
    machine::MachineRoot::reset();
    const std::string file = readFile(prefix / "system.reg");

    HKEY key = nullptr, vendor = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Tool", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    const char path[] = "C:\\tool.exe";
    ASSERT_EQ(RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path), ERROR_SUCCESS);
    char data[32];
    DWORD size = sizeof data;
    ASSERT_EQ(RegQueryValueExA(key, "path", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
    EXPECT_STREQ(data, path);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vendor", 0, KEY_READ, &vendor), ERROR_SUCCESS);
    char name[32];
    DWORD length = sizeof name;
    ASSERT_EQ(RegEnumKeyExA(vendor, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Tool");
    HKEY session = nullptr;
    ASSERT_EQ(RegCreateKeyExA(vendor, "Session", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &session, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(session);

    EXPECT_EQ(RegDeleteValueA(key, "Path"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "Path"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Vendor"), ERROR_ACCESS_DENIED); // it has subkeys
    std::string query = testing_support::runShell(env + "wine reg query 'HKLM\\Software\\Vendor' /s </dev/null 2>&1").text;
    EXPECT_NE(query.find("Tool"), std::string::npos) << query;
    EXPECT_EQ(query.find("Session"), std::string::npos) << query;
    EXPECT_EQ(query.find("tool.exe"), std::string::npos) << query;
    EXPECT_EQ(RegDeleteKeyA(vendor, "Tool"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(vendor, "Tool"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(vendor);
    query = testing_support::runShell(env + "wine reg query 'HKLM\\Software\\Vendor' /s </dev/null 2>&1").text;
    EXPECT_EQ(query.find("Tool"), std::string::npos) << query;
    EXPECT_EQ(readFile(prefix / "system.reg"), file);
    machine::MachineRoot::reset();
}

} // namespace
