#include "machine/paths/Drives.h"
#include "machine/root/MachineRoot.h"
#include "machine/paths/PathMapping.h"
#include "machine/paths/WindowsDirectory.h"
#include "TestFolder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace machine;
using testing_support::ScopedEnv;
using testing_support::TestFolder;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

// A machine of our own, as the program creates it.
class PathMappingTest : public testing::Test {
protected:
    void SetUp() override
    {
        MachineRoot::reset();
        ASSERT_NE(MachineRoot::current(), nullptr) << MachineRoot::error();
    }
    void TearDown() override { MachineRoot::reset(); }

    const MachineRoot& root() const { return *MachineRoot::current(); }
    fs::path driveC() const { return m_tmp / "root/drive_c"; }
    ResolvedPath resolve(std::string_view path) const { return resolveWindowsPath(path, root()); }

    TestFolder m_tmp;
    ScopedEnv m_env{"PELLOMARCH_ROOT", (m_tmp / "root").string()};
};

TEST_F(PathMappingTest, StartupFolderOfOurOwnMachine)
{
    EXPECT_EQ(windowsDirectory(root()), "C:\\WINDOWS");
    fs::path startup = driveC() / "WINDOWS/Start Menu/Programs/StartUp";
    for (const char* path : {"C:\\WINDOWS\\startm~1\\programs\\startup\\", "c:\\windows\\START MENU\\Programs\\StartUp",
                             "C:/Windows/Startm~1/PROGRAMS/startup"}) {
        ResolvedPath resolved = resolve(path);
        EXPECT_EQ(resolved.error, PathError::None) << path;
        EXPECT_TRUE(resolved.exists) << path;
        EXPECT_TRUE(resolved.parentExists) << path;
        EXPECT_EQ(resolved.host, startup) << path;
    }
    ResolvedPath link = resolve("C:\\WINDOWS\\startm~1\\programs\\startup\\New.Lnk");
    EXPECT_FALSE(link.exists);
    EXPECT_TRUE(link.parentExists);
    EXPECT_EQ(link.host, startup / "New.Lnk");
    ResolvedPath deeper = resolve("C:\\WINDOWS\\nowhere\\startup\\x");
    EXPECT_FALSE(deeper.exists);
    EXPECT_FALSE(deeper.parentExists);
    EXPECT_EQ(deeper.host, driveC() / "WINDOWS/nowhere/startup/x");
}

TEST_F(PathMappingTest, DrivesThroughDosdevices)
{
    fs::path devices = m_tmp / "root/dosdevices";
    fs::create_directories(m_tmp / "other/sub");
    fs::create_directory_symlink(m_tmp / "other", devices / "d:");
    fs::create_directories(devices / "e:/inside");
    fs::create_directory_symlink("../drive_c/WINDOWS", devices / "W:");

    struct Case {
        const char* path;
        fs::path host;
    } cases[] = {
        {"C:\\", driveC()},
        {"d:\\SUB", m_tmp / "other/sub"},
        {"E:\\inside", devices / "e:/inside"},
        {"w:\\start menu", driveC() / "WINDOWS/Start Menu"},
        {"Z:\\usr\\bin", "/usr/bin"},
    };
    for (const Case& c : cases) {
        ResolvedPath resolved = resolve(c.path);
        EXPECT_TRUE(resolved.exists) << c.path;
        EXPECT_EQ(resolved.host, c.host) << c.path;
    }
    EXPECT_EQ(resolve("Q:\\x").error, PathError::NoSuchDrive);

    std::vector<char> letters;
    for (const Drive& drive : drives(root()))
        letters.push_back(drive.letter);
    EXPECT_EQ(letters, (std::vector<char>{'C', 'D', 'E', 'W', 'Z'}));
}

TEST(PathMappingWithoutDosdevices, DriveCIsDriveC)
{
    TestFolder tmp;
    fs::create_directories(tmp / "drive_c/windows");
    MachineRoot bare(tmp.path());
    EXPECT_EQ(resolveWindowsPath("c:\\Windows", bare).host, tmp / "drive_c/windows");
    EXPECT_EQ(resolveWindowsPath("D:\\", bare).error, PathError::NoSuchDrive);
    EXPECT_EQ(windowsDirectory(bare), "C:\\windows");
    EXPECT_EQ(toWindowsPath("/usr/lib", bare), "Z:\\usr\\lib");
}

TEST_F(PathMappingTest, CaseInsensitiveComponentsPreferAnExactMatch)
{
    for (const char* name : {"readme.TXT", "README.txt", "Readme.txt"})
        writeFile(driveC() / "docs" / name, name);
    struct Case {
        const char* path;
        const char* onDisk;
    } cases[] = {
        {"C:\\docs\\README.txt", "README.txt"},
        {"C:\\DOCS\\Readme.txt", "Readme.txt"},
        // No exact match: the first in name order.
        {"C:\\docs\\readme.txt", "README.txt"},
    };
    for (const Case& c : cases) {
        ResolvedPath resolved = resolve(c.path);
        ASSERT_TRUE(resolved.exists) << c.path;
        EXPECT_EQ(resolved.host, driveC() / "docs" / c.onDisk) << c.path;
    }
}

TEST_F(PathMappingTest, ShortNamesWithNumericTails)
{
    for (const char* folder : {"Program Files", "Program Files (x86)", "ProgramData", "Start Menu"})
        fs::create_directories(driveC() / folder);
    fs::create_directories(driveC() / "STARTM~1");
    struct Case {
        const char* path;
        const char* onDisk;
    } cases[] = {
        {"C:\\progra~1", "Program Files"},
        {"C:\\PROGRA~2", "Program Files (x86)"},
        {"C:\\Progra~3", "ProgramData"},
        // The real STARTM~1 wins; "Start Menu" got the next tail.
        {"C:\\startm~1", "STARTM~1"},
        {"C:\\startm~2", "Start Menu"},
    };
    for (const Case& c : cases) {
        ResolvedPath resolved = resolve(c.path);
        ASSERT_TRUE(resolved.exists) << c.path;
        EXPECT_EQ(resolved.host, driveC() / c.onDisk) << c.path;
    }
    EXPECT_FALSE(resolve("C:\\progra~4").exists);
}

TEST_F(PathMappingTest, DotsStayWithinTheDrive)
{
    writeFile(m_tmp / "root/secret", "outside drive C");
    struct Case {
        const char* path;
        fs::path host;
    } cases[] = {
        {"C:\\..\\..\\WINDOWS", driveC() / "WINDOWS"},
        {"C:\\WINDOWS\\..\\..\\..\\secret", driveC() / "secret"},
        {"C:\\.\\WINDOWS\\.\\Start Menu\\..", driveC() / "WINDOWS"},
        {"C:\\\\WINDOWS\\\\\\startm~1", driveC() / "WINDOWS/Start Menu"},
        {"C:..", driveC()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolve(c.path).host, c.host) << c.path;
    EXPECT_FALSE(resolve("C:\\..\\secret").exists);
}

TEST_F(PathMappingTest, InvalidAndOverlongPaths)
{
    for (const char* path : {"", "windows", "\\windows", "C:\\a*b", "C:\\a?", "C:\\x\\<y>", "C:\\a|b", "C:\\a\"b",
                             "C:\\a\x01", "1:\\x"})
        EXPECT_EQ(resolve(path).error, PathError::InvalidName) << path;
    // MAX_PATH counts the NUL: 259 characters fit, 260 do not.
    std::string longPath = "C:";
    while (longPath.size() < 260)
        longPath += "\\" + std::string(50, 'a');
    longPath.resize(260);
    EXPECT_EQ(resolve(longPath).error, PathError::TooLong);
    EXPECT_EQ(resolve(longPath.substr(0, 259)).error, PathError::None);
    // A host name holds at most 255 bytes.
    EXPECT_EQ(resolve("C:\\" + std::string(256, 'a')).error, PathError::TooLong);
}

TEST(HostNames, PrivateUseRoundTrip)
{
    struct Case {
        std::string host;
        std::string windows;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"a\\b", "a\xef\x81\x9c" "b"},               // U+F05C
        {"x:y*z?", "x\xef\x80\xbay\xef\x80\xaaz\xef\x80\xbf"},
        {"\"<>|", "\xef\x80\xa2\xef\x80\xbc\xef\x80\xbe\xef\x81\xbc"},
        {"tab\there", "tab\xef\x80\x89here"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        // Bytes that are no UTF-8 keep their value in U+F080..U+F0FF.
        {"bad\xff\xc3", "bad\xef\x83\xbf\xef\x83\x83"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hostNameToWindows(c.host), c.windows) << c.host;
        EXPECT_EQ(windowsNameToHost(c.windows), c.host) << c.host;
    }
    // U+F000 and U+F02F are names, never a NUL or a separator on the host.
    EXPECT_EQ(windowsNameToHost("a\xef\x80\x80" "b\xef\x80\xaf" "c"), "a\xef\x80\x80" "b\xef\x80\xaf" "c");
}

TEST_F(PathMappingTest, ListedNamesNeverLeaveTheirFolder)
{
    fs::create_directories(driveC() / "sub");
    writeFile(driveC() / "sub/a\\..\\..\\x", "inside");
    writeFile(driveC() / "x", "decoy");
    writeFile(m_tmp / "root/x", "decoy");
    std::string listed = hostNameToWindows("a\\..\\..\\x");
    ResolvedPath resolved = resolve("C:\\sub\\" + listed);
    ASSERT_TRUE(resolved.exists);
    EXPECT_EQ(resolved.host, driveC() / "sub/a\\..\\..\\x");
    EXPECT_EQ(testing_support::readFile(resolved.host), "inside");

    // The same text typed as a path climbs only as far as the drive's root.
    ResolvedPath typed = resolve("C:\\sub\\a\\..\\..\\x");
    EXPECT_EQ(typed.host, driveC() / "x");
    // A private-use slash is a name, not a way up.
    ResolvedPath slash = resolve("C:\\sub\\..\xef\x80\xaf..\xef\x80\xafx");
    EXPECT_FALSE(slash.exists);
    EXPECT_EQ(slash.host.parent_path(), driveC() / "sub");
}

TEST_F(PathMappingTest, HostPathsToWindows)
{
    fs::create_directory_symlink(m_tmp / "root", m_tmp / "alias");
    fs::create_directories(driveC() / "odd:name");
    struct Case {
        fs::path host;
        const char* windows;
    } cases[] = {
        {driveC(), "C:\\"},
        {driveC() / "WINDOWS/Start Menu/", "C:\\WINDOWS\\Start Menu"},
        {driveC() / "odd:name", "C:\\odd\xef\x80\xba" "name"},
        {m_tmp / "alias/drive_c/WINDOWS", "C:\\WINDOWS"},
        {"/usr/bin", "Z:\\usr\\bin"},
        {"/", "Z:\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toWindowsPath(c.host, root()), c.windows) << c.host;
        EXPECT_EQ(fs::weakly_canonical(resolve(c.windows).host), fs::weakly_canonical(c.host)) << c.windows;
    }
    // The machine's own folder lies outside drive C: only Z: reaches it.
    std::string registry = (m_tmp / "root/system.reg").string();
    std::replace(registry.begin(), registry.end(), '/', '\\');
    EXPECT_EQ(toWindowsPath(m_tmp / "root/system.reg", root()), "Z:" + registry);
    fs::remove(m_tmp / "root/dosdevices/z:");
    EXPECT_EQ(toWindowsPath("/usr/bin", root()), std::nullopt);
}

TEST_F(PathMappingTest, RelativePathsFollowTheCurrentFolder)
{
    fs::path saved = fs::current_path();
    fs::current_path(driveC() / "WINDOWS");
    EXPECT_EQ(absoluteWindowsPath("Start Menu\\*.*", root()), "C:\\WINDOWS\\Start Menu\\*.*");
    EXPECT_EQ(absoluteWindowsPath("\\other", root()), "C:\\other");
    EXPECT_EQ(absoluteWindowsPath("D:x", root()), "D:\\x");
    EXPECT_EQ(absoluteWindowsPath("C:\\abs", root()), "C:\\abs");
    EXPECT_EQ(absoluteWindowsPath("\\\\server\\share", root()), std::nullopt);
    fs::current_path(saved);
}

} // namespace
