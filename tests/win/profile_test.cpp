// Where a profile named without a folder lives: in the Windows directory of the program's own
// machine; on a Wine prefix or an offline Windows of the user's, with our own settings, one folder
// per machine, leaving the user's machine byte for byte.

#include "win/Profile.h"

#include "machine/root/MachineRoot.h"
#include "HiveFixture.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <functional>

using machine::MachineRoot;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

std::string readProfile(const char* file, const char* key = "File1")
{
    char value[64] = {};
    GetPrivateProfileStringA("Recent File List", key, "none", value, sizeof value, file);
    return value;
}

class ProfileTest : public testing::Test {
protected:
    void SetUp() override { MachineRoot::reset(); }
    void TearDown() override { MachineRoot::reset(); }

    // Makes root the machine of the calls that follow.
    void use(const fs::path& root)
    {
        m_root.emplace("PELLOMARCH_ROOT", root.string());
        MachineRoot::reset();
        ASSERT_NE(MachineRoot::current(), nullptr) << MachineRoot::error();
    }

    fs::path settings() const { return m_tmp / "config" / "pellomarch" / "profiles"; }

    TestFolder m_tmp;
    ScopedEnv m_config{"XDG_CONFIG_HOME", (m_tmp / "config").string()};
    std::optional<ScopedEnv> m_root;
};

TEST_F(ProfileTest, AMachineOfTheUsersKeepsNoProfileAndTheProgramsOwnKeepsItInItsWindowsDirectory)
{
    const struct {
        const char* kind;
        std::function<void(const fs::path&)> make;
        bool own;
    } machines[] = {
        {"own", [](const fs::path&) {}, true}, // made by the program on first use
        {"Wine prefix", [](const fs::path& root) { writeFile(root / "system.reg", "WINE REGISTRY Version 2\n"); }, false},
        {"offline Windows", [](const fs::path& root) { makeWindowsInstallation(root); }, false},
    };
    for (const auto& m : machines) {
        SCOPED_TRACE(m.kind);
        const fs::path root = m_tmp / m.kind;
        m.make(root);
        const auto before = folderContents(root);
        use(root);

        ASSERT_TRUE(WritePrivateProfileStringA("Recent File List", "File1", "C:\\a.smp", "PELLOMARCH.INI"));
        // One file whatever the case of its name.
        EXPECT_EQ(readProfile("pellomarch.ini"), "C:\\a.smp");
        if (m.own) {
            EXPECT_EQ(readFile(root / "drive_c" / "WINDOWS" / "PELLOMARCH.INI"),
                      "[Recent File List]\r\nFile1=C:\\a.smp\r\n");
            EXPECT_FALSE(fs::exists(settings()));
        } else {
            EXPECT_EQ(folderContents(root), before) << "the user's machine was written";
            ASSERT_EQ(std::distance(fs::directory_iterator(settings()), fs::directory_iterator()), 1);
            const fs::path folder = fs::directory_iterator(settings())->path();
            EXPECT_EQ(readFile(folder / "PELLOMARCH.INI"), "[Recent File List]\r\nFile1=C:\\a.smp\r\n");
            fs::remove_all(settings());
        }
    }
}

TEST_F(ProfileTest, EachMachineOfTheUsersHasItsOwnAndAProfileNamedWithAFolderIsWrittenWhereNamed)
{
    const fs::path games = m_tmp / "Games Bottle";
    const fs::path office = m_tmp / "Office";
    writeFile(games / "system.reg", "WINE REGISTRY Version 2\n");
    writeFile(office / "system.reg", "WINE REGISTRY Version 2\n");
    fs::create_directories(games / "drive_c");

    use(games);
    ASSERT_TRUE(WritePrivateProfileStringA("Recent File List", "File1", "C:\\games.smp", "PELLOMARCH.INI"));
    // Named with its folder, a file is the one asked for, on the machine.
    ASSERT_TRUE(WritePrivateProfileStringA("Recent File List", "File1", "C:\\asked.smp", "C:\\asked.ini"));
    EXPECT_EQ(readFile(games / "drive_c" / "asked.ini"), "[Recent File List]\r\nFile1=C:\\asked.smp\r\n");
    use(office);
    EXPECT_EQ(readProfile("PELLOMARCH.INI"), "none");
    ASSERT_TRUE(WritePrivateProfileStringA("Recent File List", "File1", "C:\\office.smp", "PELLOMARCH.INI"));
    use(games);
    EXPECT_EQ(readProfile("PELLOMARCH.INI"), "C:\\games.smp");
    EXPECT_EQ(std::distance(fs::directory_iterator(settings()), fs::directory_iterator()), 2);
    // The names that no file can have are refused, and nothing is made for them.
    for (const char* name : {".", ".."}) {
        EXPECT_FALSE(WritePrivateProfileStringA("Recent File List", "File1", "x", name)) << name;
        EXPECT_EQ(readProfile(name), "none") << name;
    }
}

} // namespace
