// A mounted Windows system partition as the machine: found by its SOFTWARE hive in any letter case,
// it is drive C:, its Windows folder is the Windows directory, its Win95 Start Menu is the
// machine-wide one, and its profiles are those ProfileList names.

#include "machine/paths/Drives.h"
#include "machine/root/MachineRoot.h"
#include "machine/paths/PathMapping.h"
#include "machine/paths/WindowsDirectory.h"
#include "machine/root/WindowsInstallation.h"
#include "HiveFixture.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

using namespace machine;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

TEST(WindowsInstallationTest, IsFoundByItsSoftwareHiveInAnyLetterCase)
{
    struct Case {
        const char* software; // below the root
        bool found;
    };
    const Case cases[] = {
        {"Windows/System32/config/SOFTWARE", true},
        {"WINDOWS/system32/CONFIG/software", true},
        {"windows/System32/config/Software", true},
        {"Windows/System32/config/SOFTWARE.LOG1", false},
        {"Windows/config/SOFTWARE", false},
        {"drive_c/Windows/System32/config/SOFTWARE", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.software);
        TestFolder root;
        writeEmptyHive(root / c.software);
        std::optional<WindowsInstallation> windows = WindowsInstallation::at(root.path());
        ASSERT_EQ(windows.has_value(), c.found);
        if (c.found) {
            EXPECT_EQ(windows->softwareHive(), root / c.software);
            EXPECT_EQ(windows->systemHive(), std::nullopt);
        }
    }
    TestFolder folder; // a SOFTWARE that is a folder is no hive
    fs::create_directories(folder / "Windows/System32/config/SOFTWARE");
    EXPECT_FALSE(WindowsInstallation::at(folder.path()));
}

class InstallationRootTest : public testing::Test {
protected:
    void SetUp() override
    {
        makeWindowsInstallation(m_tmp.path(), {}, "WINDOWS");
        writeEmptyHive(m_tmp / "WINDOWS/System32/config/SYSTEM");
        fs::create_directories(m_tmp / "ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp");
        m_root.emplace(m_tmp.path());
    }

    TestFolder m_tmp;
    std::optional<MachineRoot> m_root;
};

TEST_F(InstallationRootTest, TheRootIsDriveCAndItsWindowsFolderTheWindowsDirectory)
{
    ASSERT_TRUE(m_root->windowsInstallation());
    EXPECT_EQ(m_root->windowsInstallation()->systemHive(), m_tmp / "WINDOWS/System32/config/SYSTEM");
    EXPECT_EQ(driveFolder(*m_root, 'C'), m_tmp.path());
    EXPECT_EQ(windowsDirectory(*m_root), "C:\\WINDOWS");
    EXPECT_EQ(resolveWindowsPath("c:\\windows\\system32\\config\\software", *m_root).host, m_tmp / "WINDOWS/System32/config/SOFTWARE");
    EXPECT_EQ(toWindowsPath(m_tmp / "WINDOWS/System32", *m_root), "C:\\WINDOWS\\System32");
}

TEST_F(InstallationRootTest, TheWin95StartMenuIsTheMachineWideOne)
{
    const fs::path startUp = m_tmp / "ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp";
    for (const char* path : {"C:\\WINDOWS\\Start Menu\\Programs\\StartUp", "C:\\windows\\startm~1\\programs\\startup",
                             "c:\\Windows\\START MENU\\Programs\\StartUp\\"}) {
        SCOPED_TRACE(path);
        ResolvedPath resolved = resolveWindowsPath(path, *m_root);
        EXPECT_TRUE(resolved.exists);
        EXPECT_EQ(resolved.host, startUp);
    }
    ResolvedPath link = resolveWindowsPath("C:\\WINDOWS\\Start Menu\\Programs\\StartUp\\notes.Lnk", *m_root);
    EXPECT_FALSE(link.exists);
    EXPECT_TRUE(link.parentExists);
    EXPECT_EQ(link.host, startUp / "notes.Lnk");
    // Only the Windows folder's own Start Menu is one.
    EXPECT_EQ(resolveWindowsPath("C:\\Users\\Start Menu", *m_root).host, m_tmp / "Users/Start Menu");
}

TEST_F(InstallationRootTest, AMissingMachineWideStartMenuIsMadeOnFirstWrite)
{
    fs::remove_all(m_tmp / "ProgramData");
    fs::create_directories(m_tmp / "programdata/microsoft");
    ResolvedPath resolved = resolveWindowsPath("C:\\WINDOWS\\Start Menu\\Programs\\StartUp\\x.Lnk", *m_root);
    EXPECT_FALSE(resolved.exists);
    EXPECT_EQ(resolved.host, m_tmp / "programdata/microsoft/Windows/Start Menu/Programs/StartUp/x.Lnk");
    EXPECT_FALSE(fs::exists(m_tmp / "programdata/microsoft/Windows"));
}

TEST(WindowsInstallationTest, ProfilesAreThePeopleThatProfileListNames)
{
    TestFolder root;
    const std::string list = "Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\";
    makeWindowsInstallation(root.path(),
                            {HiveEntry{list + "S-1-5-21-1-2-3-1001", "ProfileImagePath", 2, registryText("%SystemDrive%\\Users\\ann")},
                             HiveEntry{list + "S-1-5-21-1-2-3-1002", "ProfileImagePath", 2, registryText("C:\\USERS\\Bob Smith")},
                             HiveEntry{list + "S-1-5-21-1-2-3-1003", "ProfileImagePath", 2, registryText("C:\\Users\\gone")},
                             HiveEntry{list + "S-1-5-21-1-2-3-1004", "ProfileImagePath", 2, registryText("D:\\Users\\elsewhere")},
                             HiveEntry{list + "S-1-5-18", "ProfileImagePath", 2,
                                       registryText("%systemroot%\\system32\\config\\systemprofile")}});
    writeEmptyHive(root / "Users/ann/NTUSER.DAT");
    writeEmptyHive(root / "Users/Bob Smith/ntuser.dat");
    writeEmptyHive(root / "Windows/System32/config/systemprofile/NTUSER.DAT");
    writeEmptyHive(root / "Users/Default/NTUSER.DAT");
    std::vector<UserProfile> profiles = WindowsInstallation::at(root.path())->userProfiles();
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].name, "ann");
    EXPECT_EQ(profiles[0].sid, "S-1-5-21-1-2-3-1001");
    EXPECT_EQ(profiles[0].hive, root / "Users/ann/NTUSER.DAT");
    EXPECT_EQ(profiles[1].name, "Bob Smith");
    EXPECT_EQ(profiles[1].hive, root / "Users/Bob Smith/ntuser.dat");
}

TEST(WindowsInstallationTest, WithoutProfileListTheUsersFoldersAreTheProfiles)
{
    TestFolder root;
    makeWindowsInstallation(root.path());
    for (const char* user : {"zoe", "Default", "Public", "adam"})
        writeEmptyHive(root / "Users" / user / "NTUSER.DAT");
    fs::create_directories(root / "Users/nobody");
    std::vector<UserProfile> profiles = WindowsInstallation::at(root.path())->userProfiles();
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].name, "adam");
    EXPECT_EQ(profiles[0].sid, "");
    EXPECT_EQ(profiles[1].name, "zoe");
}

} // namespace
