#include "machine/Drives.h"
#include "machine/MachineRoot.h"
#include "machine/PathMapping.h"
#include "machine/WindowsDirectory.h"
#include "TestFolder.h"

#include <cstdio>
#include <gtest/gtest.h>

using namespace machine;
using testing_support::TestFolder;
namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a command in the prefix and gives its standard output without the final newline.
std::string inPrefix(const fs::path& prefix, const std::string& command)
{
    std::string line = "WINEPREFIX=" + quoted(prefix.string()) + " WINEDLLOVERRIDES='mscoree,mshtml=' WINEDEBUG=-all "
        + command + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = ::popen(line.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        ::pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

// One real prefix, made by Wine itself, read as Wine reads it.
TEST(WinePrefixTest, DrivesAndWindowsDirectoryAsWineHasThem)
{
    if (std::system("command -v wineboot >/dev/null 2>&1") != 0)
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
    EXPECT_EQ(windowsDirectory(root), inPrefix(prefix, "winepath -w " + quoted((prefix / "drive_c/windows").string())));

    // The Start Menu of a Wine prefix lives under ProgramData, so the startup folder is missing.
    ResolvedPath startup = resolveWindowsPath("C:\\windows\\startm~1\\programs\\startup\\", root);
    EXPECT_EQ(startup.error, PathError::None);
    EXPECT_FALSE(startup.exists);

    // Wine makes its short names by a hash of its own; ours follow the Windows 95 rule.
    EXPECT_EQ(resolveWindowsPath("C:\\progra~1", root).host, prefix / "drive_c/Program Files");

    for (const char* path : {"C:\\windows\\system32", "c:\\PROGRAM FILES\\Common Files", "c:\\users\\Public"}) {
        ResolvedPath ours = resolveWindowsPath(path, root);
        ASSERT_TRUE(ours.exists) << path;
        fs::path wine = inPrefix(prefix, "winepath -u " + quoted(path));
        EXPECT_EQ(fs::canonical(ours.host), fs::canonical(wine)) << path;
    }
    for (const fs::path& host : {prefix / "drive_c/Program Files", fs::path("/usr/bin"), prefix / "system.reg"})
        EXPECT_EQ(toWindowsPath(host, root), inPrefix(prefix, "winepath -w " + quoted(host.string()))) << host;

    inPrefix(prefix, "wineserver -k");
}

} // namespace
