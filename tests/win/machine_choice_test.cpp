// Switching the machine while the process runs: the registry and file functions reach the machine
// chosen, and nothing opened on the one before outlives the switch.

#include "win/MachineChoice.h"

#include "machine/root/MachineRoot.h"
#include "HiveFixture.h"
#include "TestFolder.h"
#include "win/FileApi.h"
#include "win/Registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::readFile;
using testing_support::ScopedEnv;
using testing_support::TestFolder;
using testing_support::writeFile;

namespace {

const char RunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// A small Wine registry file whose Run key holds one value, named after the machine, so a listing
// tells which machine answered. Backslashes are doubled in the file itself: "first" gives the line
// "first"="C:\\first.exe". Tests also compare the file with this text byte for byte to show that
// nothing was written to it.
std::string registryWith(const std::string& value)
{
    return "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win32\n\n"
           "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n#time=1da000000000000\n"
           "\"" + value + "\"=\"C:\\\\" + value + ".exe\"\n";
}

class MachineChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both machines have the same layout and differ only in names, so an answer from the wrong
        // one can't go unnoticed.
        for (const char* name : {"first", "second"}) {
            writeFile(m_folder / name / "system.reg", registryWith(name));
            writeFile(m_folder / name / "drive_c/windows" / (std::string(name) + ".txt"), name);
        }
        // Forgets a machine opened by an earlier test, so the next use looks at the environment
        // set by the members below.
        machine::MachineRoot::reset();
    }
    void TearDown() override { machine::MachineRoot::reset(); }

    // The names of the Run key's values, as the functions list them now.
    static std::vector<std::string> runValues()
    {
        HKEY key = nullptr;
        std::vector<std::string> names;
        // A key that can't be opened gives an empty list, which fails the tests' comparison with
        // an expected name.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
            return names;
        char name[256];
        for (DWORD i = 0;; ++i) {
            // In and out: the call replaces the buffer size with the length of the name, so it has
            // to be set again for each value.
            DWORD length = sizeof name;
            if (RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            names.emplace_back(name);
        }
        RegCloseKey(key);
        return names;
    }

    static bool windowsHolds(const char* file)
    {
        char windows[MAX_PATH] = {};
        // The folder is asked for on each call, not written down, so the search goes to whichever
        // machine is current.
        if (GetWindowsDirectoryA(windows, MAX_PATH) == 0)
            return false;
        WIN32_FIND_DATAA found {};
        HANDLE find = FindFirstFileA((std::string(windows) + "\\" + file).c_str(), &found);
        if (find == INVALID_HANDLE_VALUE)
            return false;
        FindClose(find);
        return true;
    }

    TestFolder m_folder;
    ScopedEnv m_root{"PELLOMARCH_ROOT", std::nullopt};
    // With no value given for PELLOMARCH_ROOT, WINEPREFIX picks the machine each test starts on,
    // "first". HOME points into the test folder to keep the user's own home out of it. m_folder
    // must be declared before these, since their initializers use it.
    ScopedEnv m_prefix{"WINEPREFIX", (m_folder / "first").string()};
    ScopedEnv m_home{"HOME", (m_folder / "home").string()};
    ScopedEnv m_config{"XDG_CONFIG_HOME", std::nullopt};
};

TEST_F(MachineChoice, TheFunctionsReachTheMachineChosen)
{
    EXPECT_EQ(win::MachineRootFolder(), (m_folder / "first").string());
    EXPECT_EQ(runValues(), std::vector<std::string>{"first"});
    EXPECT_TRUE(windowsHolds("first.txt"));

    std::string reason;
    ASSERT_TRUE(win::SwitchMachineRoot((m_folder / "second").string(), &reason)) << reason;
    EXPECT_EQ(win::MachineRootFolder(), (m_folder / "second").string());
    EXPECT_EQ(runValues(), std::vector<std::string>{"second"});
    EXPECT_TRUE(windowsHolds("second.txt"));
    // Finding the new file is not enough; the old machine's file must also be out of reach.
    EXPECT_FALSE(windowsHolds("first.txt"));

    // A change lands in the machine chosen, and nowhere else.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    const char data[] = "C:\\added.exe";
    // The size of a REG_SZ counts the closing null: 12 characters and the null make 13, which is
    // what sizeof gives for an array.
    ASSERT_EQ(RegSetValueExA(key, "Added", 0, REG_SZ, reinterpret_cast<const BYTE*>(data), sizeof data), ERROR_SUCCESS);
    // Closed before the files are read, since changes to an open key may be written late.
    RegCloseKey(key);
    EXPECT_NE(readFile(m_folder / "second/system.reg").find("\"Added\""), std::string::npos);
    EXPECT_EQ(readFile(m_folder / "first/system.reg"), registryWith("first"));
}

// The keys open on the machine before are closed by the switch: what they deferred is written to
// that machine, and the handles name nothing after it.
TEST_F(MachineChoice, KeysOpenBeforeAreClosed)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // The key is left open on purpose, so the switch finds a deletion that may not have reached
    // the file.
    ASSERT_EQ(RegDeleteValueA(key, "first"), ERROR_SUCCESS);
    std::string reason;
    ASSERT_TRUE(win::SwitchMachineRoot((m_folder / "second").string(), &reason)) << reason;
    // Searched with its quotes, the form in which the value's name stands in the file.
    EXPECT_EQ(readFile(m_folder / "first/system.reg").find("\"first\""), std::string::npos);
    DWORD values = 0;
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    // Byte for byte as it was set up, so the deletion pending on the first machine did not land in
    // the second.
    EXPECT_EQ(readFile(m_folder / "second/system.reg"), registryWith("second"));
}

// Nothing of a Windows installation left behind stays open, so that its drive can be unmounted.
TEST_F(MachineChoice, TheHivesOfTheMachineLeftAreLetGo)
{
    const std::filesystem::path windows = m_folder / "windows";
    testing_support::makeWindowsInstallation(windows, {testing_support::textEntry(testing_support::RunKey, "Agent", "C:\\agent.exe")});
    // Counts this process's open descriptors whose target lies below the installation. The
    // iterator's own descriptor points into /proc and is not counted.
    auto openBelow = [&] {
        int count = 0;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            // An entry whose link can't be read is skipped through the error code instead of
            // throwing.
            std::error_code ec;
            const std::filesystem::path target = std::filesystem::read_symlink(fd.path(), ec);
            // The added slash keeps a sibling that merely begins with the same name from matching;
            // rfind from position 0 tests the start of the path only.
            count += !ec && target.string().rfind(windows.string() + "/", 0) == 0;
        }
        return count;
    };
    std::string reason;
    ASSERT_TRUE(win::SwitchMachineRoot(windows.string(), &reason)) << reason;
    EXPECT_EQ(runValues(), std::vector<std::string>{"Agent"});
    // Without this the zero after the next switch would prove nothing, as there might have been no
    // open file to let go.
    EXPECT_GT(openBelow(), 0) << "the hive is read through a file it keeps open";
    ASSERT_TRUE(win::SwitchMachineRoot((m_folder / "second").string(), &reason)) << reason;
    EXPECT_EQ(openBelow(), 0);
    // Going back shows that letting go of the hive does not prevent opening it again.
    ASSERT_TRUE(win::SwitchMachineRoot(windows.string(), &reason)) << reason;
    EXPECT_EQ(runValues(), std::vector<std::string>{"Agent"});
}

// A folder that holds no machine is refused with a reason naming it; the machine stays.
TEST_F(MachineChoice, AFolderWithoutAMachineChangesNothing)
{
    writeFile(m_folder / "plain/notes.txt", "mine");
    std::string reason;
    EXPECT_FALSE(win::SwitchMachineRoot((m_folder / "plain").string(), &reason));
    EXPECT_NE(reason.find((m_folder / "plain").string()), std::string::npos) << reason;
    EXPECT_EQ(win::MachineRootFolder(), (m_folder / "first").string());
    EXPECT_EQ(runValues(), std::vector<std::string>{"first"});
    // The refused folder must not be turned into a machine by the attempt.
    EXPECT_FALSE(std::filesystem::exists(m_folder / "plain/system.reg"));
}

} // namespace
