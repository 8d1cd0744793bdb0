#include "machine/paths/Drives.h"
#include "machine/root/MachineRoot.h"
#include "machine/paths/PathMapping.h"
#include "machine/paths/WindowsDirectory.h"
#include "Shell.h"
#include "TestFolder.h"
#include "WinePrefix.h"

#include <gtest/gtest.h>

using namespace machine;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Runs a command in the prefix and gives its standard output without the final newline.
std::string inPrefix(const fs::path& prefix, const std::string& command)
{
    std::string output = runShell(wineEnv(prefix) + command, StandardError::Discarded).text;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

// One real prefix, made by Wine itself, read as Wine reads it.
TEST(WinePrefixTest, DrivesAndWindowsDirectoryAsWineHasThem)
{
    if (!installed("wineboot"))
        GTEST_SKIP() << "wine is not installed";
    TestFolder tmp;
    fs::path prefix = tmp / "prefix";
    inPrefix(prefix, "wineboot -i");
    inPrefix(prefix, "wineserver -w");
    ASSERT_TRUE(fs::exists(prefix / "system.reg"));
    MachineRoot root(prefix);

    std::vector<char> letters;
    for (const Drive& drive : drives(root))
        letters.push_back(drive.letter);
    EXPECT_NE(std::find(letters.begin(), letters.end(), 'C'), letters.end());
    EXPECT_NE(std::find(letters.begin(), letters.end(), 'Z'), letters.end());
    EXPECT_EQ(driveFolder(root, 'c'), prefix / "drive_c");
    EXPECT_EQ(driveFolder(root, 'Z'), fs::path("/"));

    EXPECT_EQ(windowsDirectory(root), "C:\\windows");
    EXPECT_EQ(windowsDirectory(root), inPrefix(prefix, "winepath -w " + shellQuoted(prefix / "drive_c/windows")));

    // The Start Menu of a Wine prefix is the user's: the startup folder is the StartUp folder that
    // Wine's registry names for the user.
    ResolvedPath startup = resolveWindowsPath("C:\\windows\\startm~1\\programs\\startup\\", root);
    EXPECT_EQ(startup.error, PathError::None);
    std::string query = inPrefix(prefix, "wine reg query 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders' /v StartUp");
    std::size_t value = query.find("REG_SZ    ");
    ASSERT_NE(value, std::string::npos) << query;
    std::string named = query.substr(value + 10, query.find_first_of("\r\n", value) - value - 10);
    EXPECT_EQ(fs::weakly_canonical(startup.host), fs::weakly_canonical(inPrefix(prefix, "winepath -u " + shellQuoted(named))))
        << named;

    // Wine makes its short names by a hash of its own; ours follow the Windows 95 rule.
    EXPECT_EQ(resolveWindowsPath("C:\\progra~1", root).host, prefix / "drive_c/Program Files");

    for (const char* path : {"C:\\windows\\system32", "c:\\PROGRAM FILES\\Common Files", "c:\\users\\Public"}) {
        ResolvedPath ours = resolveWindowsPath(path, root);
        ASSERT_TRUE(ours.exists) << path;
        fs::path wine = inPrefix(prefix, "winepath -u " + shellQuoted(path));
        EXPECT_EQ(fs::canonical(ours.host), fs::canonical(wine)) << path;
    }
    for (const fs::path& host : {prefix / "drive_c/Program Files", fs::path("/usr/bin"), prefix / "system.reg"})
        EXPECT_EQ(toWindowsPath(host, root), inPrefix(prefix, "winepath -w " + shellQuoted(host))) << host;

    inPrefix(prefix, "wineserver -k");
}

} // namespace
