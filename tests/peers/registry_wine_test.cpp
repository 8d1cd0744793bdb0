// Our registry functions against Wine's own: each side reads what the other wrote, and Wine's
// running server keeps us from writing.

#include "win/Registry.h"

#include "machine/root/MachineRoot.h"
#include "machine/live/WineServer.h"
#include "Shell.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

using testing_support::readFile;
using testing_support::ScopedEnv;
using testing_support::TestFolder;

namespace {

const char RunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

class RegistryWithWine : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing_support::installed("wineboot") || !testing_support::installed("wineserver"))
            GTEST_SKIP() << "Wine is not installed";
        ASSERT_EQ(wine("wineboot -i"), 0);
        ASSERT_EQ(wine("wineserver -w"), 0);
        ASSERT_TRUE(std::filesystem::exists(m_prefix / "system.reg"));
        machine::MachineRoot::reset();
    }
    void TearDown() override
    {
        wine("wineserver -k");
        wine("wineserver -w");
        machine::MachineRoot::reset();
        // Wine's server folder of this prefix goes with it.
        std::ifstream named(m_prefix / "wineserver");
        std::string name;
        if (std::getline(named, name) && !name.empty() && name.find('/') == std::string::npos
            && !machine::WineServer::isRunning(m_prefix.path()))
            std::filesystem::remove_all(std::filesystem::path("/tmp") / name);
    }

    std::string environment() const
    {
        return "WINEPREFIX='" + m_prefix.path().string() + "' WINEDLLOVERRIDES='mscoree,mshtml=' WINEDEBUG=-all ";
    }
    // Output goes through a file: what a Wine command starts may outlive it and hold a pipe open.
    int wine(const std::string& command, std::string* output = nullptr) const
    {
        const std::filesystem::path out = m_prefix / "command-output.txt";
        int status = std::system((environment() + command + " </dev/null >'" + out.string() + "' 2>&1").c_str());
        if (output)
            *output = readFile(out);
        return status;
    }
    // The file without the section of the Run key.
    std::string outsideRun() const
    {
        std::string bytes = readFile(m_prefix / "system.reg");
        auto begin = bytes.find("\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run]");
        auto end = bytes.find("\n[", begin + 1);
        return bytes.substr(0, begin) + bytes.substr(end);
    }

    TestFolder m_prefix;
    ScopedEnv m_root{ "PELLOMARCH_ROOT", m_prefix.path().string() };
};

} // namespace

TEST_F(RegistryWithWine, WineReadsTheValueWeAdded)
{
    std::string before = outsideRun();
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    const char path[] = "C:\\Program Files\\Backup \"Agent\"\\agent.exe";
    ASSERT_EQ(RegSetValueExA(key, "Backup.Agent", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path), ERROR_SUCCESS);
    const char unicode[] = "C:\\\xc3\xa9t\xc3\xa9\\caf\xc3\xa9.exe";
    ASSERT_EQ(RegSetValueExA(key, "Caf\xc3\xa9", 0, REG_SZ, reinterpret_cast<const BYTE*>(unicode), sizeof unicode),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(outsideRun(), before);
    // A new key, as the automation registration makes them.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "Pellomarch.Document\\CLSID", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const char clsid[] = "{5B4E2F37-1F0C-4E4B-9A51-2D6F0C7A9B11}";
    ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid), sizeof clsid), ERROR_SUCCESS);
    RegCloseKey(key);

    std::string output;
    ASSERT_EQ(wine("wine reg query 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run'", &output), 0) << output;
    EXPECT_NE(output.find("Backup.Agent    REG_SZ    C:\\Program Files\\Backup \"Agent\"\\agent.exe"), std::string::npos)
        << output;
    // Wine's console writes é in its OEM code page (0x82) unless the locale is UTF-8.
    bool oem = output.find("Caf\x82    REG_SZ    C:\\\x82t\x82\\caf\x82.exe") != std::string::npos;
    bool utf8 = output.find(std::string("Caf\xc3\xa9    REG_SZ    ") + unicode) != std::string::npos;
    EXPECT_TRUE(oem || utf8) << output;

    ASSERT_EQ(wine("wine reg query 'HKCR\\Pellomarch.Document\\CLSID'", &output), 0) << output;
    EXPECT_NE(output.find("(Default)    REG_SZ    {5B4E2F37-1F0C-4E4B-9A51-2D6F0C7A9B11}"), std::string::npos) << output;
}

TEST_F(RegistryWithWine, WeListTheValueWineAdded)
{
    ASSERT_EQ(wine("wine reg add 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run' /v FromWine /t REG_SZ "
                   "/d 'C:\\windows\\notepad.exe' /f"),
              0);
    ASSERT_EQ(wine("wineserver -w"), 0); // the server writes the registry as it ends

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    std::vector<std::string> names;
    char name[128];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof name;
        LONG result = RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(result, ERROR_SUCCESS);
        names.push_back(name);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "FromWine"), names.end());
    char data[64];
    DWORD size = sizeof data;
    ASSERT_EQ(RegQueryValueExA(key, "FromWine", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(data, size), std::string("C:\\windows\\notepad.exe", 23));

    // Our change leaves Wine's bytes of every other key as they were.
    std::string before = outsideRun();
    ASSERT_EQ(RegDeleteValueA(key, "FromWine"), ERROR_SUCCESS);
    EXPECT_EQ(outsideRun(), before);
    RegCloseKey(key);
}

// While a server runs it holds the registry: reads and writes go through its own Wine, and the
// file is not touched until the server writes it.
TEST_F(RegistryWithWine, ARunningServerIsReadAndWrittenThroughItsWine)
{
    ASSERT_EQ(wine("wineserver -p"), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!machine::WineServer::isRunning(m_prefix.path()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(machine::WineServer::isRunning(m_prefix.path()));

    std::string before = readFile(m_prefix / "system.reg");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    const char path[] = "C:\\live.exe";
    ASSERT_EQ(RegSetValueExA(key, "Live", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "Missing"), ERROR_FILE_NOT_FOUND);
    char data[32];
    DWORD size = sizeof data;
    ASSERT_EQ(RegQueryValueExA(key, "Live", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(data, size), std::string(path, sizeof path));
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    std::string output;
    ASSERT_EQ(wine("wine reg query 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run'", &output), 0) << output;
    EXPECT_NE(output.find("Live    REG_SZ    C:\\live.exe"), std::string::npos) << output;
    EXPECT_EQ(readFile(m_prefix / "system.reg"), before);

    ASSERT_EQ(wine("wineserver -k"), 0);
    ASSERT_EQ(wine("wineserver -w"), 0);
    EXPECT_FALSE(machine::WineServer::isRunning(m_prefix.path()));
    EXPECT_NE(readFile(m_prefix / "system.reg").find("\"Live\"=\"C:\\\\live.exe\""), std::string::npos);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

// The 32-bit view of a 64-bit prefix is Software\Wow6432Node, through a running server as well.
TEST_F(RegistryWithWine, TheThirtyTwoBitViewGoesThroughARunningServerToo)
{
    ASSERT_EQ(wine("wineserver -p"), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!machine::WineServer::isRunning(m_prefix.path()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(machine::WineServer::isRunning(m_prefix.path()));
    if (readFile(m_prefix / "system.reg").find("#arch=win64") == std::string::npos)
        GTEST_SKIP() << "the prefix is not a 64-bit one";

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const char path[] = "C:\\narrow.exe";
    ASSERT_EQ(RegSetValueExA(key, "Narrow", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    std::string narrow, wide;
    ASSERT_EQ(wine("wine reg query 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run' /reg:32", &narrow), 0) << narrow;
    EXPECT_NE(narrow.find("Narrow    REG_SZ    C:\\narrow.exe"), std::string::npos) << narrow;
    wine("wine reg query 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run' /reg:64", &wide);
    EXPECT_EQ(wide.find("Narrow"), std::string::npos) << wide;
    ASSERT_EQ(wine("wineserver -k"), 0);
    ASSERT_EQ(wine("wineserver -w"), 0);
}
