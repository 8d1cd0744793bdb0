// A server that runs for the machine: where our Wine cannot ask it (its Wine cannot be found, or it
// runs behind a sandbox's /tmp), the registry is read from the file as it is, and nothing is
// written behind the server's back; where it can, the server is the registry.

#include "win/Registry.h"

#include "machine/root/MachineRoot.h"
#include "machine/live/WineServer.h"
#include "HeldLock.h"
#include "SandboxedServer.h"
#include "Shell.h"
#include "TestFolder.h"
#include "WinePrefix.h"

#include <gtest/gtest.h>

#include <set>

using testing_support::readFile;
using testing_support::ScopedEnv;
using testing_support::TestFolder;
using testing_support::writeFile;

namespace {

const std::string Machine = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win32\n\n"
                            "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n#time=1da000000000000\n"
                            "\"Notes\"=\"C:\\\\notes.exe\"\n";

TEST(RegistryWithAServerWithoutItsWine, ReadsTheFileAndRefusesWrites)
{
    TestFolder folder;
    writeFile(folder / "system.reg", Machine);
    ScopedEnv root("PELLOMARCH_ROOT", folder.path().string());
    machine::MachineRoot::reset();
    // Held by a child of this test, whose binary has no Wine beside it.
    testing_support::HeldLock lock(machine::WineServer::lockFiles(folder.path()).front());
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

// As Flatpak launchers run Wine: every write is denied, so the program says "Error opening the
// registry", and nothing asks a server that our Wine cannot reach.
TEST(RegistryWithASandboxedServer, DeniesEveryWriteAndReadsTheFile)
{
    if (!testing_support::installed("wineboot"))
        GTEST_SKIP() << "Wine is not installed";
    TestFolder folder;
    const std::filesystem::path prefix = folder / "prefix";
    ASSERT_TRUE(testing_support::makeWinePrefix(prefix));
    testing_support::SandboxedServer sandbox(prefix);
    if (!sandbox.unavailable().empty())
        GTEST_SKIP() << sandbox.unavailable();
    ASSERT_TRUE(sandbox.running()) << sandbox.log();
    const std::string system = readFile(prefix / "system.reg"), user = readFile(prefix / "user.reg");
    std::set<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(prefix))
        entries.insert(entry.path());
    ScopedEnv root("PELLOMARCH_ROOT", prefix.string());
    machine::MachineRoot::reset();

    const BYTE data[] = "C:\\x.exe";
    HKEY key = nullptr;
    for (HKEY predefined : { HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER }) {
        SCOPED_TRACE(predefined == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER");
        EXPECT_EQ(RegOpenKeyExA(predefined, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_ALL_ACCESS, &key),
                  ERROR_ACCESS_DENIED);
        EXPECT_EQ(RegCreateKeyExA(predefined, "Software\\Ours", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(RegSetValueExA(HKEY_CLASSES_ROOT, "", 0, REG_SZ, data, sizeof data), ERROR_ACCESS_DENIED);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    char name[64];
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "winemenubuilder");
    RegCloseKey(key);

    EXPECT_EQ(readFile(prefix / "system.reg"), system);
    EXPECT_EQ(readFile(prefix / "user.reg"), user);
    std::set<std::filesystem::path> after;
    for (const auto& entry : std::filesystem::directory_iterator(prefix))
        after.insert(entry.path());
    EXPECT_EQ(after, entries);
    EXPECT_EQ(testing_support::runningServers(prefix), 1) << "a Wine of ours started a server of its own";
    machine::MachineRoot::reset();
}

// A prefix made by wineboot whose server runs, as this process's machine, for the length of a test.
class RegistryWithAServerOfOurWine : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing_support::installed("wineboot") || !testing_support::installed("wineserver"))
            GTEST_SKIP() << "Wine is not installed";
        ASSERT_TRUE(testing_support::makeWinePrefix(prefix));
        ASSERT_EQ(testing_support::runShell(env + "wineserver -p >/dev/null 2>&1").status, 0);
        ASSERT_TRUE(testing_support::waitUntil([&] { return machine::WineServer::isRunning(prefix); }));
        machine::MachineRoot::reset();
    }
    void TearDown() override { machine::MachineRoot::reset(); }

    TestFolder folder;
    const std::filesystem::path prefix = folder / "prefix";
    const std::string env = testing_support::wineEnv(prefix);
    testing_support::WineServerStop stop { prefix };
    ScopedEnv root { "PELLOMARCH_ROOT", prefix.string() };
};

// A server our Wine reaches: keys are made, filled, emptied and deleted through it, each function
// answering as it does for the file, and the file behind the server stays as it was. A volatile key
// is this process's own and never reaches the server.
TEST_F(RegistryWithAServerOfOurWine, KeysAreMadeAndDeletedThroughIt)
{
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

// Through a server each function answers as it does for the file: a key with subkeys is not
// deleted, a value goes by its name in any letter case, a key lists its own subkeys only, and
// HKEY_CLASSES_ROOT is HKLM's Software\Classes.
TEST_F(RegistryWithAServerOfOurWine, AnswersAsTheFileWould)
{
    auto query = [&](const std::string& key) {
        return testing_support::runShell(env + "wine reg query '" + key + "' /s </dev/null 2>&1");
    };

    HKEY tool = nullptr, deep = nullptr, vendor = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Tool", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &tool, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExA(tool, "Deep", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &deep, nullptr), ERROR_SUCCESS);
    RegCloseKey(deep);
    const char path[] = "C:\\tool.exe";
    ASSERT_EQ(RegSetValueExA(tool, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path), ERROR_SUCCESS);

    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Tool"), ERROR_ACCESS_DENIED);
    std::string listed = query("HKLM\\Software\\Vendor").text;
    EXPECT_NE(listed.find("Vendor\\Tool\\Deep"), std::string::npos) << "both kept: " << listed;
    EXPECT_NE(listed.find("tool.exe"), std::string::npos) << listed;

    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vendor", 0, KEY_READ, &vendor), ERROR_SUCCESS);
    char name[32];
    DWORD length = sizeof name, subkeys = 0;
    ASSERT_EQ(RegEnumKeyExA(vendor, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Tool");
    length = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(vendor, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS) << name;
    ASSERT_EQ(RegQueryInfoKeyA(vendor, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 1u);
    RegCloseKey(vendor);

    EXPECT_EQ(RegDeleteValueA(tool, "PATH"), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(tool), ERROR_SUCCESS);
    listed = query("HKLM\\Software\\Vendor\\Tool").text;
    EXPECT_EQ(listed.find("tool.exe"), std::string::npos) << listed;

    HKEY probe = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "Pellomarch.Probe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &probe, nullptr), ERROR_SUCCESS);
    RegCloseKey(probe);
    EXPECT_EQ(query("HKLM\\Software\\Classes\\Pellomarch.Probe").status, 0);
    EXPECT_NE(query("HKLM\\Pellomarch.Probe").status, 0);
    machine::MachineRoot::reset();
}

} // namespace
