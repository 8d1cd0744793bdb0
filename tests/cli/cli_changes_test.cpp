// pellomarch-cli and the window on one startup set: the same StartUp folder for both, and the
// changes of several entries at once, each saying what it did.

#include "CliRun.h"

#include "machine/root/MachineRoot.h"
#include "machine/root/UserFolders.h"
#include "win/FileApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using namespace cli_testing;
using testing_support::readFile;
using testing_support::writeFile;

// The window's Startup category and the command line's user-startup are one folder: user.reg's
// Shell Folders\Startup where it names a folder within the prefix, Wine's default place where it
// names a host folder through Z:.
TEST_F(CliTest, TheWindowAndTheCommandLineShowOneStartUpFolder)
{
    fs::create_directory_symlink("/", prefix() / "dosdevices/z:");
    const fs::path elsewhere = m_folder / "elsewhere";
    writeFile(elsewhere / "outside.bat", "@echo off\r\n");
    std::string named = "Z:" + elsewhere.string();
    std::replace(named.begin(), named.end(), '/', '\\');
    std::string escaped;
    for (char c : named)
        escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    writeFile(prefix() / "user.reg",
              "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n"
              "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1700000000\n"
              "\"Startup\"=\"" + escaped + "\"\n");
    const std::string name = machine::user_folders::userName();
    const std::string wineDefault = "C:\\users\\" + name + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp";
    writeFile(prefix() / "drive_c/users" / name / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp/inside.bat", "@rem\r\n");

    std::set<std::string> window;
    {
        testing_support::ScopedEnv root("PELLOMARCH_ROOT", prefix().string());
        machine::MachineRoot::reset();
        char windows[MAX_PATH] = {};
        ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
        WIN32_FIND_DATAA found {};
        HANDLE search = FindFirstFileA((std::string(windows) + "\\startm~1\\programs\\startup\\*").c_str(), &found);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        do
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                window.insert(found.cFileName);
        while (FindNextFileA(search, &found));
        FindClose(search);
        machine::MachineRoot::reset();
    }
    EXPECT_EQ(window, std::set<std::string>({ "inside.bat" }));

    CliResult listed = on("list", { "--csv" });
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find(",user-startup,inside.bat," + wineDefault + "\\inside.bat,file,wineboot,true,"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("outside.bat"), std::string::npos) << listed.out;
}

// Each change says in one line what it did, naming entries as the table does; several entries
// are one change, which one undo takes back whole.
TEST_F(CliTest, ChangesSayWhatTheyDidAndTakeSeveralEntries)
{
    writeFile(prefix() / UserStartupHost / "tool.bat", "@rem\r\n");
    CliResult added = on("add", { "hklm-run", "My App", "notepad.exe" });
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(added.out, "added 'hklm-run/My App'\n");
    EXPECT_EQ(on("add", { "hkcu-policies-run", "Rule", "notepad.exe" }).out, "added hkcu-policies-run/Rule\n");

    CliResult disabled = on("disable", { "hklm-run/My App", "hkcu-policies-run/Rule", "user-startup/tool.bat" });
    ASSERT_EQ(disabled.exitCode, 0) << disabled.err;
    EXPECT_EQ(disabled.out, "disabled 'hklm-run/My App' hkcu-policies-run/Rule user-startup/tool.bat\n");
    CliResult listed = on("list", { "--csv" });
    EXPECT_NE(listed.out.find(",hkcu-policies-run,Rule,notepad.exe,REG_SZ,never,false,"), std::string::npos) << listed.out;
    CliResult undone = on("undo");
    ASSERT_EQ(undone.exitCode, 0) << undone.err;
    EXPECT_EQ(std::count(undone.out.begin(), undone.out.end(), '\n'), 3) << undone.out;
    EXPECT_EQ(readFile(prefix() / "system.reg").find("Pellomarch"), std::string::npos) << "our keys go once empty";
    EXPECT_EQ(on("list", { "--csv" }).out.find(",false,"), std::string::npos);

    CliResult removed = on("remove", { "hklm-run/My App", "user-startup/tool.bat" });
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(removed.out, "removed 'hklm-run/My App' user-startup/tool.bat\n");
    CliResult missing = on("remove", { "hkcu-policies-run/Rule", "hklm-run/Gone" });
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("no entry hklm-run/Gone"), std::string::npos) << missing.err;
    EXPECT_NE(on("list", { "--csv" }).out.find(",hkcu-policies-run,Rule,"), std::string::npos) << "nothing was removed";
    ASSERT_EQ(on("undo").exitCode, 0);
    EXPECT_EQ(readFile(prefix() / UserStartupHost / "tool.bat"), "@rem\r\n");
    EXPECT_NE(on("list", { "--csv" }).out.find(",hklm-run,My App,"), std::string::npos);
}

// A value far larger than half the journal's bound is kept whole all the same, and stays kept
// when a later change makes the journal begin a new file: undo brings it back byte for byte.
TEST_F(CliTest, ATwoMegabyteValueIsRemovedAndUndone)
{
    const std::string big(2u << 20, 'x');
    makeSmallPrefix(prefix(), "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n\"Big\"=\"" + big
                                  + "\"\n\"Small\"=\"notepad.exe\"\n\n");
    const auto original = hive("system.reg").value(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", u"Big");
    ASSERT_TRUE(original);
    ASSERT_EQ(original->data.size(), 2 * big.size() + 2);

    CliResult removed = on("remove", { "hklm-run/Big" });
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_FALSE(hive("system.reg").value(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", u"Big"));
    ASSERT_EQ(on("remove", { "hklm-run/Small" }).exitCode, 0);
    CliResult undone = on("undo");
    ASSERT_EQ(undone.exitCode, 0) << undone.err;
    EXPECT_EQ(undone.out, "restored the value Small in Software\\Microsoft\\Windows\\CurrentVersion\\Run\n");
    undone = on("undo");
    ASSERT_EQ(undone.exitCode, 0) << undone.err;
    const auto back = hive("system.reg").value(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", u"Big");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type, original->type);
    EXPECT_TRUE(back->data == original->data);
}

} // namespace
