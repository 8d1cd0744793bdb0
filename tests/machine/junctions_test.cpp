// The Windows 95 Start Menu of a Wine prefix, which Wine keeps in the user's profile instead.

#include "machine/paths/Junctions.h"
#include "machine/root/MachineRoot.h"
#include "machine/paths/PathMapping.h"
#include "TestFolder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

using namespace machine;
using testing_support::TestFolder;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

std::string userReg(const std::string& values)
{
    return "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n"
           "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1797926415\n"
           "#time=1dd91ea7a81c9d4\n"
        + values + "\n";
}

// A prefix laid out as wineboot leaves it: a windows folder without a Start Menu, a users folder.
class JunctionTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(drive() / "windows/system32");
        fs::create_directories(drive() / "users/ann");
        fs::create_directories(m_tmp / "prefix/dosdevices");
        fs::create_symlink("../drive_c", m_tmp / "prefix/dosdevices/c:");
        fs::create_symlink("/", m_tmp / "prefix/dosdevices/z:");
        writeFile(m_tmp / "prefix/user.reg",
                  userReg("\"Start Menu\"=\"C:\\\\users\\\\ann\\\\Menu\"\n"
                          "\"StartUp\"=\"C:\\\\users\\\\ann\\\\Boot\"\n"));
    }
    fs::path drive() const { return m_tmp / "prefix/drive_c"; }
    ResolvedPath resolve(std::string_view path) const { return resolveWindowsPath(path, m_root); }
    static std::string hostUser()
    {
        const passwd* entry = ::getpwuid(::getuid());
        return entry ? entry->pw_name : "";
    }

    TestFolder m_tmp;
    MachineRoot m_root{m_tmp / "prefix"};
};

TEST_F(JunctionTest, StartMenuAndStartUpAreTheFoldersUserRegNames)
{
    struct Case {
        const char* path;
        const char* host; // below drive_c
        bool parentExists;
    } cases[] = {
        {"C:\\windows\\startm~1\\programs\\startup\\x.Lnk", "users/ann/Boot/x.Lnk", true},
        {"C:\\WINDOWS\\Start Menu\\Programs\\StartUp\\", "users/ann/Boot", true},
        {"c:\\windows\\START MENU", "users/ann/Menu", true},
        {"C:\\windows\\Start Menu\\Programs\\Tools\\x.Lnk", "users/ann/Menu/Programs/Tools/x.Lnk", false},
        {"C:\\windows\\Start Menu\\x.Lnk", "users/ann/Menu/x.Lnk", true},
        {"C:\\windows\\startm~2\\x.Lnk", "windows/startm~2/x.Lnk", false},
    };
    for (const Case& c : cases) {
        ResolvedPath resolved = resolve(c.path);
        EXPECT_EQ(resolved.error, PathError::None) << c.path;
        EXPECT_EQ(resolved.host, drive() / c.host) << c.path;
        EXPECT_EQ(resolved.parentExists, c.parentExists) << c.path;
        EXPECT_FALSE(resolved.exists) << c.path;
    }
    // Nothing was made for it in the prefix.
    EXPECT_FALSE(fs::exists(drive() / "users/ann/Boot"));
    EXPECT_FALSE(fs::exists(drive() / "users/ann/Menu"));
    EXPECT_FALSE(fs::exists(drive() / "windows/Start Menu"));

    // A write makes the target folder; the path then names what is there.
    ResolvedPath link = resolve("C:\\windows\\startm~1\\programs\\startup\\x.Lnk");
    EXPECT_EQ(link.createOnWrite, drive() / "users/ann/Boot");
    ASSERT_EQ(createJunctionTarget(link), 0);
    EXPECT_TRUE(fs::is_directory(drive() / "users/ann/Boot"));
    writeFile(drive() / "users/ann/Boot/x.Lnk", "L");
    ResolvedPath again = resolve("C:\\windows\\startm~1\\programs\\startup\\X.LNK");
    EXPECT_TRUE(again.exists);
    EXPECT_TRUE(again.createOnWrite.empty());
    EXPECT_EQ(again.host, drive() / "users/ann/Boot/x.Lnk");
}

// The short name counts the entries the windows folder really holds.
TEST_F(JunctionTest, ShortNameIsTakenBesideTheFoldersEntries)
{
    fs::create_directories(drive() / "windows/Star Tmx"); // STARTM~1, since it sorts first
    EXPECT_EQ(resolve("C:\\windows\\startm~2\\x").host, drive() / "users/ann/Menu/x");
    EXPECT_EQ(resolve("C:\\windows\\startm~1").host, drive() / "windows/Star Tmx");
}

TEST_F(JunctionTest, BadOrMissingShellFoldersFallBackOnWinesDefault)
{
    const std::string menu = "users/" + hostUser() + "/AppData/Roaming/Microsoft/Windows/Start Menu";
    fs::create_directories(m_tmp / "outside");
    const char* values[] = {
        "",                                                   // neither value
        "\"Start Menu\"=\"Z:\\\\tmp\"\n\"StartUp\"=\"Z:\\\\tmp\"", // outside the prefix
        "\"Start Menu\"=\"Q:\\\\Menu\"\n\"StartUp\"=\"\\\\\\\\server\\\\share\"", // no such drive, not a drive path
        "\"Start Menu\"=dword:00000001\n\"StartUp\"=hex:43,3a",  // not texts
        "\"Start Menu\"=\"C:\\\\users\\\\ann\\\\out\\\\Menu\"\n\"StartUp\"=\"C:\\\\users\\\\ann\\\\out\"", // a link out
    };
    fs::create_directory_symlink(m_tmp / "outside", drive() / "users/ann/out");
    for (const char* v : values) {
        SCOPED_TRACE(v);
        writeFile(m_tmp / "prefix/user.reg", userReg(v));
        EXPECT_EQ(resolve("C:\\windows\\startm~1\\programs\\startup\\x.Lnk").host, drive() / menu / "Programs/StartUp/x.Lnk");
        EXPECT_EQ(resolve("C:\\windows\\startm~1\\x.Lnk").host, drive() / menu / "x.Lnk");
    }
    // A file that is no registry, or none at all, is no better.
    for (const char* text : {static_cast<const char*>("not a registry\n"), static_cast<const char*>(nullptr)}) {
        if (text)
            writeFile(m_tmp / "prefix/user.reg", text);
        else
            fs::remove(m_tmp / "prefix/user.reg");
        EXPECT_EQ(resolve("C:\\windows\\Start Menu\\Programs\\StartUp").host, drive() / menu / "Programs/StartUp");
    }
    // A value that names the junction itself ends as a plain folder, not in a loop.
    writeFile(m_tmp / "prefix/user.reg", userReg("\"StartUp\"=\"C:\\\\windows\\\\Start Menu\\\\Programs\\\\StartUp\""));
    EXPECT_EQ(resolve("C:\\windows\\startm~1\\programs\\startup").host, drive() / "windows/Start Menu/Programs/StartUp");
}

// Where the folder is really there (our own machine, or a prefix that has one), it is used.
TEST_F(JunctionTest, ARealStartMenuIsNoJunction)
{
    fs::create_directories(drive() / "windows/Start Menu/Programs/StartUp");
    EXPECT_EQ(resolve("C:\\windows\\startm~1\\programs\\startup\\x.Lnk").host,
              drive() / "windows/Start Menu/Programs/StartUp/x.Lnk");
    fs::remove_all(drive() / "windows/Start Menu");
    // Without a users folder this is no Wine prefix: nothing stands in for the missing folder.
    fs::remove_all(drive() / "users");
    ResolvedPath missing = resolve("C:\\windows\\startm~1\\programs\\startup\\x.Lnk");
    EXPECT_EQ(missing.host, drive() / "windows/startm~1/programs/startup/x.Lnk");
    EXPECT_FALSE(missing.parentExists);
    EXPECT_TRUE(missing.createOnWrite.empty());
}

} // namespace
