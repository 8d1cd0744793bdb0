// HKEY_CURRENT_USER as the user's own file, and the 32-bit view of a 64-bit machine.

#include "win/Registry.h"

#include "machine/root/MachineRoot.h"
#include "machine/registry/RegistryFile.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <cstring>

using testing_support::readFile;
using testing_support::ScopedEnv;
using testing_support::TestFolder;
using testing_support::writeFile;

namespace {

const char RunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string machineFile(const char* arch)
{
    return std::string("WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=") + arch
        + "\n\n[Software\\\\Tool] 1700000000\n#time=1da000000000000\n\"Bits\"=\"64\"\n"
          "\n[Software\\\\Wow6432Node\\\\Tool] 1700000000\n#time=1da000000000000\n\"Bits\"=\"32\"\n";
}

const std::string UserFile = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n"
                             "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n#time=1da000000000000\n"
                             "\"Mine\"=\"C:\\\\mine.exe\"\n"
                             "\n[Software\\\\Tool] 1700000000\n#time=1da000000000000\n\"Bits\"=\"user\"\n";

class RegistryUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(m_folder / "system.reg", machineFile("win64"));
        writeFile(m_folder / "user.reg", UserFile);
        machine::MachineRoot::reset();
    }
    void TearDown() override { machine::MachineRoot::reset(); }

    static std::string value(HKEY root, const char* path, const char* name, REGSAM access = KEY_READ)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(root, path, 0, access, &key) != ERROR_SUCCESS)
            return "(no key)";
        char data[64] = {};
        DWORD size = sizeof data;
        LONG result = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
        RegCloseKey(key);
        return result == ERROR_SUCCESS ? std::string(data) : "(no value)";
    }
    static LONG set(HKEY key, const char* name, const char* data)
    {
        return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data), static_cast<DWORD>(std::strlen(data) + 1));
    }

    TestFolder m_folder;
    ScopedEnv m_root{"PELLOMARCH_ROOT", m_folder.path().string()};
};

TEST_F(RegistryUser, CurrentUserIsTheUsersFile)
{
    EXPECT_EQ(value(HKEY_CURRENT_USER, RunKey, "Mine"), "C:\\mine.exe");
    EXPECT_EQ(value(HKEY_CURRENT_USER, "Software\\Tool", "Bits"), "user");
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, RunKey, "Mine"), "(no key)");

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, RunKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ASSERT_EQ(set(key, "Added", "C:\\added.exe"), ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string user = readFile(m_folder / "user.reg");
    EXPECT_NE(user.find("\"Added\"=\"C:\\\\added.exe\"\n"), std::string::npos) << user;
    // Only the Run key's section was written again.
    EXPECT_EQ(user.substr(user.find("\n[Software\\\\Tool]")), UserFile.substr(UserFile.find("\n[Software\\\\Tool]")));
    EXPECT_EQ(readFile(m_folder / "system.reg"), machineFile("win64"));
}

TEST_F(RegistryUser, AUserFileThatDoesNotParseIsRefused)
{
    const std::string broken = UserFile.substr(0, UserFile.size() - 3);
    writeFile(m_folder / "user.reg", broken);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tool", 0, KEY_ALL_ACCESS, &key), ERROR_BADDB);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_BADDB);
    EXPECT_EQ(readFile(m_folder / "user.reg"), broken);
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, "Software\\Tool", "Bits"), "64");
}

// A machine of our own has no user file until the user's keys are first used.
TEST(RegistryUserOnANewMachine, GetsAUserFileWhenFirstNeeded)
{
    TestFolder folder;
    ScopedEnv root("PELLOMARCH_ROOT", (folder / "machine").string());
    machine::MachineRoot::reset();
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_FALSE(std::filesystem::exists(folder / "machine/user.reg"));

    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, RunKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Tool", 0, REG_SZ, reinterpret_cast<const BYTE*>("C:\\t.exe"), 9), ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string user = readFile(folder / "machine/user.reg");
    EXPECT_EQ(user.rfind("WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win32\n", 0), 0u)
        << user;
    EXPECT_TRUE(machine::RegistryFile::parse(user));
    EXPECT_NE(user.find("\"Tool\"=\"C:\\\\t.exe\""), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(folder / "machine"))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".user.reg")) << entry.path();
    machine::MachineRoot::reset();
}

TEST_F(RegistryUser, TheThirtyTwoBitViewOfASixtyFourBitMachine)
{
    struct Case {
        const char* arch;
        HKEY root;
        const char* path;
        REGSAM view;
        const char* bits;
    } cases[] = {
        {"win64", HKEY_LOCAL_MACHINE, "Software\\Tool", 0, "64"},
        {"win64", HKEY_LOCAL_MACHINE, "Software\\Tool", KEY_WOW64_64KEY, "64"},
        {"win64", HKEY_LOCAL_MACHINE, "Software\\Tool", KEY_WOW64_32KEY, "32"},
        {"win64", HKEY_LOCAL_MACHINE, "software\\tool", KEY_WOW64_32KEY, "32"},
        {"win64", HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Tool", KEY_WOW64_32KEY, "32"},
        {"win64", HKEY_CURRENT_USER, "Software\\Tool", KEY_WOW64_32KEY, "user"},
        {"win32", HKEY_LOCAL_MACHINE, "Software\\Tool", KEY_WOW64_32KEY, "64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arch) + " " + c.path + " " + std::to_string(c.view));
        writeFile(m_folder / "system.reg", machineFile(c.arch));
        EXPECT_EQ(value(c.root, c.path, "Bits", KEY_READ | c.view), c.bits);
    }
    // A key made in the 32-bit view goes below Wow6432Node, and is opened there from Software's 32-bit view.
    writeFile(m_folder / "system.reg", machineFile("win64"));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\New32", 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(set(key, "Bits", "new"), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_NE(readFile(m_folder / "system.reg").find("[Software\\\\Wow6432Node\\\\New32]"), std::string::npos);
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, "Software\\New32", "Bits"), "(no key)");
    HKEY software = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ | KEY_WOW64_32KEY, &software), ERROR_SUCCESS);
    EXPECT_EQ(value(software, "New32", "Bits"), "new");
    RegCloseKey(software);
}

} // namespace
