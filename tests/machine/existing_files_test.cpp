/*
 * Builds a small drive C under a temporary machine root and asks for Windows paths on it in two
 * ways: one at a time through `isExistingFile`, and through a single `ExistingFiles` object kept
 * for the whole run. Both must give the answer written beside each path. The root is reached
 * through `PELLOMARCH_ROOT`, so the variable is set before `MachineRoot::reset()`, and `current()`
 * is asked only after that.
 */
#include "machine/paths/ExistingFiles.h"
#include "machine/paths/PathMapping.h"
#include "machine/root/MachineRoot.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

using namespace machine;
using testing_support::ScopedEnv;
using testing_support::TestFolder;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

// Paths that a listing answers from a folder read once, and paths it must leave to the mapping:
// each answer is checked as expected, against the path mapped on its own, and asked again.
TEST(ExistingFiles, AnswersAsTheMappingOfEachPath)
{
    TestFolder tmp;
    ScopedEnv env{"PELLOMARCH_ROOT", (tmp / "root").string()};
    MachineRoot::reset();
    ASSERT_NE(MachineRoot::current(), nullptr) << MachineRoot::error();
    const MachineRoot& root = *MachineRoot::current();
    const fs::path c = tmp / "root/drive_c";
    writeFile(c / "Program Files/Vendor/Tool.exe", "MZ");
    // Differs from the file above in case alone, so the host file system must tell case apart.
    // `TOOL.EXE` below matches neither spelling exactly and must still be found.
    writeFile(c / "Program Files/Vendor/tool.EXE", "MZ");
    writeFile(c / "Program Files/Vendor/Long name here.exe", "MZ");
    fs::create_directories(c / "Program Files/Vendor/folder.exe");
    writeFile(c / "top.exe", "MZ");
    writeFile(c / "plain", "not a folder");
    writeFile(tmp / "outside/away.exe", "MZ");
    // A link to a file counts as a file even if it leaves the drive (`leaves.exe`), but a folder
    // link that leaves it (`out`) hides what lies behind it.
    fs::create_symlink(c / "top.exe", c / "Program Files/Vendor/linked.exe");
    fs::create_symlink(tmp / "outside/away.exe", c / "Program Files/Vendor/leaves.exe");
    fs::create_symlink(c / "Program Files/Vendor/folder.exe", c / "Program Files/Vendor/tofolder.exe");
    fs::create_directory_symlink(tmp / "outside", c / "out");
    fs::create_directory_symlink(c / "Program Files/Vendor", c / "in");
    writeFile(c / "WINDOWS/Start Menu/Programs/app.exe", "MZ");

    // Short names are covered too: `Long name here.exe` answers to `LONGNA~1.EXE`, and with no
    // second file of that stem `LONGNA~2.EXE` is missing.
    struct Case {
        const char* path;
        bool isFile;
    } cases[] = {
        {"C:\\Program Files\\Vendor\\Tool.exe", true},
        {"c:\\PROGRAM FILES\\vendor\\TOOL.EXE", true},
        {"C:/Program Files/Vendor/tool.EXE", true},
        {"C:\\Program Files\\Vendor\\missing.exe", false},
        {"C:\\Program Files\\Vendor\\folder.exe", false},
        {"C:\\Program Files\\Vendor\\folder.exe\\x.exe", false},
        {"C:\\Program Files\\Nobody\\Tool.exe", false},
        {"C:\\progra~1\\Vendor\\Tool.exe", true},
        {"C:\\Program Files\\Vendor\\LONGNA~1.EXE", true},
        {"C:\\Program Files\\Vendor\\LONGNA~2.EXE", false},
        {"C:\\top.exe", true},
        {"C:\\plain\\top.exe", false},
        {"C:\\Program Files\\Vendor\\linked.exe", true},
        {"C:\\Program Files\\Vendor\\leaves.exe", true},
        {"C:\\Program Files\\Vendor\\tofolder.exe", false},
        {"C:\\out\\away.exe", false},
        {"C:\\in\\Tool.exe", true},
        {"C:\\WINDOWS\\Start Menu\\Programs\\app.exe", true},
        {"C:\\WINDOWS\\startm~1\\Programs\\app.exe", true},
        {"C:\\Program Files\\Vendor\\.", false},
        {"C:\\Program Files\\Vendor\\..\\Vendor\\Tool.exe", true},
        {"Q:\\Tool.exe", false},
        {"C:\\Program Files\\Vendor\\bad|name.exe", false},
    };
    // Made after the whole tree is in place and shared by both passes, so the second pass
    // questions an object that has already answered every path.
    ExistingFiles files(root);
    for (int pass = 0; pass < 2; ++pass)
        for (const Case& each : cases) {
            EXPECT_EQ(isExistingFile(each.path, root), each.isFile) << each.path;
            EXPECT_EQ(files.isFile(each.path), each.isFile) << each.path << ", pass " << pass;
        }
    MachineRoot::reset();
}

} // namespace
