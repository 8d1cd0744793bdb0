// pellomarch-cli on an offline Windows installation made by the test: hives from scratch, filled
// through hivex, and the StartUp folders of the machine and of two profiles.

#include "CliRun.h"
#include "HiveFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using namespace cli_testing;
using testing_support::HiveEntry;
using testing_support::readFile;
using testing_support::textEntry;
using testing_support::writeFile;

const std::string Cv = "Microsoft\\Windows\\CurrentVersion\\";

class CliOfflineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HiveEntry flags { Cv + "Run", "Flags", 4, { 1, 0, 0, 0 } };
        testing_support::makeWindowsInstallation(
            root(), { textEntry(Cv + "Run", "Agent", "C:\\Windows\\agent.exe /quiet"),
                      { Cv + "Run", "Expand", 2, testing_support::registryText("%SystemRoot%\\tool.exe") }, flags,
                      textEntry(Cv + "RunOnce", "Setup", "setup.exe"),
                      textEntry("Wow6432Node\\" + Cv + "Run", "Old", "old.exe"),
                      textEntry("Wow6432Node\\" + Cv + "RunOnce", "OldOnce", "oldonce.exe"),
                      textEntry(Cv + "Policies\\Explorer\\Run", "Forced", "forced.exe") },
            "WINDOWS");
        writeFile(root() / "ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp/common.bat", "@echo off\r\n");
        for (const std::string user : { "alice", "bob" }) {
            fs::path hive = root() / "Users" / user / "NTUSER.DAT";
            fs::create_directories(hive.parent_path());
            testing_support::writeEmptyHive(hive);
            ASSERT_TRUE(testing_support::fillHive(
                hive, { textEntry("Software\\" + Cv + "Run", "Chat", user + ".exe"),
                        textEntry("Software\\" + Cv + "RunOnce", "Once", "once.exe"),
                        textEntry("Software\\" + Cv + "Policies\\Explorer\\Run", "Rule", "rule.exe") }));
        }
        writeFile(root() / "Users/alice/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp/mine.cmd", "rem\r\n");
    }

    fs::path root() const { return m_folder / "windows"; }

    CliResult run(std::vector<std::string> arguments) const
    {
        return runCli(arguments, { "-u", "WINEPREFIX", "-u", "PELLOMARCH_ROOT", "XDG_STATE_HOME=" + (m_folder / "state").string(),
                                   "HOME=" + (m_folder / "home").string() },
                      m_folder.path());
    }

    // location,name,runs of every row of `list --csv`.
    std::set<std::string> rows() const
    {
        CliResult result = run({ "list", "--csv", "--prefix", root().string() });
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return rowsOf(result);
    }

    static std::set<std::string> rowsOf(const CliResult& result)
    {
        std::set<std::string> out;
        std::size_t start = result.out.find("\r\n") + 2;
        for (std::size_t end; (end = result.out.find("\r\n", start)) != std::string::npos; start = end + 2) {
            std::string line = result.out.substr(start, end - start);
            std::vector<std::string> fields;
            for (std::size_t from = 0;;) {
                std::size_t comma = line.find(',', from);
                fields.push_back(line.substr(from, comma - from));
                if (comma == std::string::npos)
                    break;
                from = comma + 1;
            }
            out.insert(fields[1] + "," + fields[2] + "," + fields[5]);
        }
        return out;
    }

    testing_support::TestFolder m_folder;
};

TEST_F(CliOfflineTest, ListShowsEveryPlaceOfTheMachineAndOfEachProfile)
{
    std::set<std::string> expected {
        "hklm-run,Agent,logon", "hklm-run,Expand,logon", "hklm-run,Flags,never", "hklm-runonce,Setup,logon-once",
        "hklm-run-wow64,Old,logon", "hklm-runonce-wow64,OldOnce,logon-once", "hklm-policies-run,Forced,logon",
        "common-startup,common.bat,logon", "user-startup@alice,mine.cmd,logon",
    };
    for (const std::string user : { "alice", "bob" }) {
        expected.insert("hkcu-run@" + user + ",Chat,logon");
        expected.insert("hkcu-runonce@" + user + ",Once,logon-once");
        expected.insert("hkcu-policies-run@" + user + ",Rule,logon");
    }
    EXPECT_EQ(rows(), expected);

    CliResult table = run({ "list", "--prefix", root().string() });
    EXPECT_NE(table.out.find("hkcu-run@bob/Chat"), std::string::npos) << table.out;
}

TEST_F(CliOfflineTest, ADirtyHiveStillLists)
{
    testing_support::markDirty(root() / "WINDOWS/System32/config/SOFTWARE");
    EXPECT_TRUE(rows().contains("hklm-run,Agent,logon"));
}

TEST_F(CliOfflineTest, AProfileWhoseHiveCannotBeReadIsNamedAndEveryOtherPlaceListed)
{
    fs::path hive = root() / "Users/bob/NTUSER.DAT";
    writeFile(root() / "Users/bob/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp/bob.cmd", "rem\r\n");
    const std::string whole = readFile(hive);
    for (const std::string& bytes : { std::string("this is no registry hive\n"), whole.substr(0, 100) }) {
        writeFile(hive, bytes);
        CliResult result = run({ "list", "--csv", "--prefix", root().string() });
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.err.rfind("pellomarch-cli: " + root().string() + ": profile bob: cannot read " + hive.string(), 0), 0u)
            << result.err;
        std::set<std::string> listed = rowsOf(result);
        for (const std::string row : { "hklm-run,Agent,logon", "common-startup,common.bat,logon", "hkcu-run@alice,Chat,logon",
                                       "user-startup@alice,mine.cmd,logon", "user-startup@bob,bob.cmd,logon" })
            EXPECT_TRUE(listed.contains(row)) << row;
        EXPECT_FALSE(listed.contains("hkcu-run@bob,Chat,logon"));
    }
}

TEST_F(CliOfflineTest, ChangesAreRefusedWithAReasonAndTouchNothing)
{
    fs::path software = root() / "WINDOWS/System32/config/SOFTWARE";
    std::string before = readFile(software);
    for (std::vector<std::string> command : { std::vector<std::string> { "disable", "hklm-run/Agent" },
                                              std::vector<std::string> { "remove", "hklm-run/Agent" } }) {
        command.insert(command.begin() + 1, { "--prefix", root().string() });
        CliResult result = run(command);
        EXPECT_EQ(result.exitCode, 1) << command[0];
        EXPECT_NE(result.err.find("offline Windows installation"), std::string::npos) << result.err;
    }
    EXPECT_EQ(readFile(software), before);
}

} // namespace
