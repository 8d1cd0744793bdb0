// pellomarch-cli on an offline Windows installation made by the test: hives from scratch, filled
// through hivex, and the StartUp folders of the machine and of two profiles.

#include "CliRun.h"
#include "HiveFixture.h"

#include <gtest/gtest.h>

#include "win/Registry.h"

#include "machine/root/MachineRoot.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace {

using namespace cli_testing;
using testing_support::HiveEntry;
using testing_support::installed;
using testing_support::runShell;
using testing_support::readFile;
using testing_support::textEntry;
using testing_support::writeFile;

const std::string Cv = "Microsoft\\Windows\\CurrentVersion\\";

class CliOfflineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Called again by tests that go through a table of cases: each starts afresh.
        fs::remove_all(root());
        fs::remove_all(m_folder / "state");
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
            std::vector<HiveEntry> entries { textEntry("Software\\" + Cv + "Run", "Chat", user + ".exe"),
                                             textEntry("Software\\" + Cv + "RunOnce", "Once", "once.exe") };
            if (user == "alice") // bob has no policy keys at all
                entries.push_back(textEntry("Software\\" + Cv + "Policies\\Explorer\\Run", "Rule", "rule.exe"));
            ASSERT_TRUE(testing_support::fillHive(hive, entries));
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

    fs::path software() const { return root() / "WINDOWS/System32/config/SOFTWARE"; }
    fs::path ntuser(const std::string& user) const { return root() / "Users" / user / "NTUSER.DAT"; }

    CliResult change(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin() + 1, { "--prefix", root().string() });
        return run(arguments);
    }

    // The fields of the `list --csv` row of one entry; empty where there is none.
    std::vector<std::string> row(const std::string& location, const std::string& name) const
    {
        CliResult result = run({ "list", "--csv", "--prefix", root().string() });
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream parts(line.substr(0, line.find('\r')));
            for (std::string part; std::getline(parts, part, ',');)
                fields.push_back(part);
            if (fields.size() > 2 && fields[1] == location && fields[2] == name)
                return fields;
        }
        return {};
    }

    // Every file below the root with its bytes.
    std::map<std::string, std::string> files() const
    {
        std::map<std::string, std::string> out;
        for (const auto& item : fs::recursive_directory_iterator(root()))
            out[item.path().string()] = item.is_regular_file() ? readFile(item.path()) : "<folder>";
        return out;
    }

    testing_support::TestFolder m_folder;
};

// A hive as two tools no one here wrote export it: hivexregedit and chntpw's reged.
struct Exports {
    std::string hivex, reged;
    bool operator==(const Exports&) const = default;
};

Exports exportHive(const fs::path& hive, const fs::path& scratch)
{
    Exports out;
    auto hivex = runShell("hivexregedit --export " + shellQuoted(hive) + " '\\'", testing_support::StandardError::Discarded);
    EXPECT_EQ(hivex.status, 0);
    out.hivex = hivex.text;
    const fs::path file = scratch / "reged.reg";
    fs::remove(file);
    const std::string top = hive.filename() == "NTUSER.DAT" ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE\\SOFTWARE";
    runShell("reged -x " + shellQuoted(hive) + " '" + top + "' '\\' " + shellQuoted(file) + " >/dev/null 2>&1");
    out.reged = readFile(file);
    EXPECT_FALSE(out.reged.empty());
    return out;
}

// An export as lines, each value line led by its key's line (continued lines joined, reged's key
// names made hivexregedit's), so that two exports compare as sets.
std::set<std::string> linesOf(const std::string& exported)
{
    std::set<std::string> out;
    std::istringstream in(exported);
    std::string key, pending;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!pending.empty()) {
            line = pending + line.substr(line.find_first_not_of(' '));
            pending.clear();
        }
        if (!line.empty() && line.back() == '\\' && !line.starts_with("[")) {
            line.pop_back();
            pending = line;
            continue;
        }
        if (line.starts_with("[")) {
            for (std::string top : { "[HKEY_LOCAL_MACHINE\\SOFTWARE", "[HKEY_CURRENT_USER" })
                if (line.starts_with(top))
                    line = "[" + line.substr(top.size());
            out.insert(key = line == "[]" ? "[\\]" : line);
        } else if (!line.empty() && !line.starts_with("Windows Registry Editor"))
            out.insert(key + " " + line);
    }
    return out;
}

// The lines without their data: "[key]" and "[key] \"name\"".
std::set<std::string> namesOf(const std::set<std::string>& lines)
{
    std::set<std::string> out;
    for (const std::string& line : lines)
        out.insert(line.substr(0, line.find("\"=")  == std::string::npos ? line.size() : line.find("\"=") + 1));
    return out;
}

std::set<std::string> without(const std::set<std::string>& a, const std::set<std::string>& b)
{
    std::set<std::string> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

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
    }
    expected.insert("hkcu-policies-run@alice,Rule,logon");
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
        EXPECT_EQ(result.err.rfind("pellomarch-cli: " + root().string() + ": profile bob: " + hive.string() + " is not a registry hive", 0), 0u)
            << result.err;
        std::set<std::string> listed = rowsOf(result);
        for (const std::string row : { "hklm-run,Agent,logon", "common-startup,common.bat,logon", "hkcu-run@alice,Chat,logon",
                                       "user-startup@alice,mine.cmd,logon", "user-startup@bob,bob.cmd,logon" })
            EXPECT_TRUE(listed.contains(row)) << row;
        EXPECT_FALSE(listed.contains("hkcu-run@bob,Chat,logon"));
    }
}

// A list of subkeys that loops (the machine's Run key turned to a key above it) is no empty key:
// `list` names the damaged key and exits 1, listing what it can still reach, and no change goes
// through it.
TEST_F(CliOfflineTest, AHiveWhoseSubkeyListLoopsIsNamedAndNotWritten)
{
    testing_support::pointSubkeyAt(software(), Cv.substr(0, Cv.size() - 1), "Run", "Microsoft\\Windows");
    const std::string damaged = readFile(software());
    CliResult result = run({ "list", "--csv", "--prefix", root().string() });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "pellomarch-cli: " + root().string() + ": " + software().string()
                              + ": the key Microsoft\\Windows\\CurrentVersion is damaged: its list of subkeys leads back to the key"
                                " itself or to a key above it, so keys below it may be missing\n");
    std::set<std::string> listed = rowsOf(result);
    for (const std::string row : { "hklm-runonce,Setup,logon-once", "hklm-run-wow64,Old,logon", "hkcu-run@alice,Chat,logon" })
        EXPECT_TRUE(listed.contains(row)) << row;
    EXPECT_FALSE(listed.contains("hklm-run,Agent,logon"));

    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>> {
             { "add", "hklm-run", "New", "C:\\new.exe" }, { "remove", "hklm-run/Agent" }, { "disable", "hklm-run/Agent" } }) {
        CliResult refused = change(command);
        EXPECT_EQ(refused.exitCode, 1) << command[0];
        EXPECT_NE(refused.err.find(software().string() + ": the key Microsoft\\Windows\\CurrentVersion is damaged"), std::string::npos)
            << refused.err;
    }
    EXPECT_EQ(readFile(software()), damaged);
}

struct ValueCase {
    const char* title;
    std::vector<std::vector<std::string>> setup;
    std::vector<std::string> command;
    std::string hive; // "SOFTWARE" or a profile
    std::set<std::string> gone, came; // export lines without their data
};

const std::string MachineRun = "[\\" + Cv + "Run]", UserRun = "[\\Software\\" + Cv + "Run]";
const std::string Policies = "[\\Software\\" + Cv + "Policies";

// Each command changes exactly its values (and keys of its own), read back by two tools; undo
// gives back the export as it was, values in their order.
TEST_F(CliOfflineTest, EachChangeOfAHiveIsExactlyItsOwnAndUndoTakesItBack)
{
    if (!installed("hivexregedit") || !installed("reged"))
        GTEST_SKIP() << "hivexregedit (libhivex-bin) or reged (chntpw) is not installed";
    const std::string own = "[\\Pellomarch", userOwn = "[\\Software\\Pellomarch";
    const std::vector<ValueCase> cases {
        { "disable a machine value", {}, { "disable", "hklm-run/Agent" }, "SOFTWARE", { MachineRun + " \"Agent\"" },
          { own + "]", own + "\\Disabled]", own + "\\Disabled\\hklm-run]", own + "\\Disabled\\hklm-run] \"Agent\"" } },
        { "disable a profile's value", {}, { "disable", "hkcu-run@alice/Chat" }, "alice", { UserRun + " \"Chat\"" },
          { userOwn + "]", userOwn + "\\Disabled]", userOwn + "\\Disabled\\hkcu-run]", userOwn + "\\Disabled\\hkcu-run] \"Chat\"" } },
        { "enable", { { "disable", "hklm-run/Expand" } }, { "enable", "hklm-run/expand" }, "SOFTWARE",
          { own + "]", own + "\\Disabled]", own + "\\Disabled\\hklm-run]", own + "\\Disabled\\hklm-run] \"Expand\"" },
          { MachineRun + " \"Expand\"" } },
        { "remove", {}, { "remove", "hklm-run-wow64/Old" }, "SOFTWARE", { "[\\Wow6432Node\\" + Cv + "Run] \"Old\"" }, {} },
        { "remove a disabled value", { { "disable", "hkcu-runonce@bob/Once" } }, { "remove", "hkcu-runonce@bob/Once" }, "bob",
          { userOwn + "]", userOwn + "\\Disabled]", userOwn + "\\Disabled\\hkcu-runonce]", userOwn + "\\Disabled\\hkcu-runonce] \"Once\"" },
          {} },
        { "add", {}, { "add", "hklm-runonce", "Cleanup", "C:\\Windows\\cleanup.exe /all" }, "SOFTWARE", {},
          { "[\\" + Cv + "RunOnce] \"Cleanup\"" } },
        { "add where the keys are missing", {}, { "add", "hkcu-policies-run@bob", "Rule", "rule.exe" }, "bob", {},
          { Policies + "]", Policies + "\\Explorer]", Policies + "\\Explorer\\Run]", Policies + "\\Explorer\\Run] \"Rule\"" } },
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.title);
        SetUp();
        const fs::path hive = c.hive == "SOFTWARE" ? software() : ntuser(c.hive);
        for (const auto& step : c.setup)
            ASSERT_EQ(change(step).exitCode, 0) << step[0];
        const Exports before = exportHive(hive, m_folder.path());
        auto others = files();
        CliResult result = change(c.command);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const Exports after = exportHive(hive, m_folder.path());
        for (const auto& [tool, was, is] : { std::tuple { "hivexregedit", before.hivex, after.hivex },
                                             std::tuple { "reged", before.reged, after.reged } }) {
            SCOPED_TRACE(tool);
            EXPECT_EQ(namesOf(without(linesOf(was), linesOf(is))), c.gone);
            EXPECT_EQ(namesOf(without(linesOf(is), linesOf(was))), c.came);
        }
        // A moved value keeps its type and bytes.
        auto data = [](const std::set<std::string>& lines) {
            std::multiset<std::string> out;
            for (const std::string& line : lines)
                if (line.find("\"=") != std::string::npos)
                    out.insert(line.substr(line.find("\"=")));
            return out;
        };
        if (!c.gone.empty() && !c.came.empty()) {
            EXPECT_EQ(data(without(linesOf(before.hivex), linesOf(after.hivex))), data(without(linesOf(after.hivex), linesOf(before.hivex))));
        }
        // Nothing else on the drive changed, and nothing was left beside the hive.
        auto now = files();
        others.erase(hive.string());
        now.erase(hive.string());
        EXPECT_EQ(now, others);

        CliResult undo = change({ "undo" });
        ASSERT_EQ(undo.exitCode, 0) << undo.err;
        EXPECT_EQ(exportHive(hive, m_folder.path()), before);
    }
}

TEST_F(CliOfflineTest, AnAddedValueIsListedAsTheCommandSaid)
{
    ASSERT_EQ(change({ "add", "hklm-run", "Tool", "C:\\Windows\\agent.exe --now" }).exitCode, 0);
    std::vector<std::string> fields = row("hklm-run", "Tool");
    ASSERT_GE(fields.size(), 9u);
    EXPECT_EQ(fields[3], "C:\\Windows\\agent.exe --now");
    EXPECT_EQ(fields[4], "REG_SZ");
    EXPECT_EQ(fields[6], "true");

    ASSERT_EQ(change({ "disable", "hklm-run/Tool" }).exitCode, 0);
    fields = row("hklm-run", "Tool");
    ASSERT_GE(fields.size(), 9u);
    EXPECT_EQ(fields[5], "never");
    EXPECT_EQ(fields[6], "false");
}

// A disabled StartUp file leaves the Windows drive for the Linux side (here another file
// system, as a mounted Windows partition is) and comes back byte for byte.
TEST_F(CliOfflineTest, AStartUpFileIsDisabledOffTheDriveAndComesBack)
{
    testing_support::TestFolder elsewhere; // where the state goes
    fs::path shm = "/dev/shm";
    std::string pattern = (fs::is_directory(shm) ? shm : fs::temp_directory_path()).string() + "/pellomarch-state-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    struct Gone { fs::path path; ~Gone() { std::error_code e; fs::remove_all(path, e); } } state { pattern };
    auto cli = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin() + 1, { "--prefix", root().string() });
        return runCli(arguments, { "-u", "WINEPREFIX", "-u", "PELLOMARCH_ROOT", "XDG_STATE_HOME=" + state.path.string(),
                                   "HOME=" + (m_folder / "home").string() },
                      m_folder.path());
    };
    const fs::path startup = root() / "ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp";
    const auto before = files();

    CliResult disabled = cli({ "disable", "common-startup/COMMON.BAT" });
    ASSERT_EQ(disabled.exitCode, 0) << disabled.err;
    auto expected = before;
    expected.erase((startup / "common.bat").string());
    EXPECT_EQ(files(), expected);
    std::vector<fs::path> kept;
    for (const auto& item : fs::recursive_directory_iterator(state.path / "pellomarch/disabled"))
        if (item.is_regular_file())
            kept.push_back(item.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(fs::status(state.path / "pellomarch/disabled").permissions(), fs::perms::owner_all);
    EXPECT_EQ(kept[0].filename(), "common.bat");
    EXPECT_EQ(kept[0].parent_path().filename(), "common-startup");
    EXPECT_EQ(readFile(kept[0]), "@echo off\r\n");
    CliResult listed = runCli({ "list", "--csv", "--prefix", root().string() }, { "XDG_STATE_HOME=" + state.path.string() }, m_folder.path());
    EXPECT_NE(listed.out.find(",common-startup,common.bat,"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(",never,false,"), std::string::npos) << listed.out;

    CliResult enabled = cli({ "enable", "common-startup/common.bat" });
    ASSERT_EQ(enabled.exitCode, 0) << enabled.err;
    EXPECT_EQ(files(), before);
    // Undo twice: the enable, then the disable.
    ASSERT_EQ(cli({ "undo" }).exitCode, 0);
    EXPECT_EQ(files(), expected);
    ASSERT_EQ(cli({ "undo" }).exitCode, 0);
    EXPECT_EQ(files(), before);
}

TEST_F(CliOfflineTest, AProfilesStartUpTakesALinkAndLosesItAgain)
{
    writeFile(root() / "WINDOWS/agent.exe", "MZ");
    const fs::path startup = root() / "Users/alice/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp";
    const auto before = files();
    CliResult added = change({ "add", "user-startup@alice", "Agent", "C:\\WINDOWS\\agent.exe /quiet" });
    ASSERT_EQ(added.exitCode, 0) << added.err;
    auto now = files();
    ASSERT_TRUE(now.contains((startup / "Agent.lnk").string()));
    now.erase((startup / "Agent.lnk").string());
    EXPECT_EQ(now, before);
    std::vector<std::string> fields = row("user-startup@alice", "Agent.lnk");
    ASSERT_GE(fields.size(), 9u);
    EXPECT_EQ(fields[3], "C:\\WINDOWS\\agent.exe /quiet");

    CliResult removed = change({ "remove", "user-startup@alice/mine.cmd" });
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_FALSE(fs::exists(startup / "mine.cmd"));
    ASSERT_EQ(change({ "undo" }).exitCode, 0);
    EXPECT_EQ(readFile(startup / "mine.cmd"), "rem\r\n");
    ASSERT_EQ(change({ "undo" }).exitCode, 0);
    EXPECT_EQ(files(), before);

    // bob has no StartUp folder yet: the link's folders are made, and go again with it.
    ASSERT_EQ(change({ "add", "user-startup@bob", "Agent", "C:\\WINDOWS\\agent.exe" }).exitCode, 0);
    EXPECT_TRUE(fs::exists(root() / "Users/bob/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp/Agent.lnk"));
    ASSERT_EQ(change({ "undo" }).exitCode, 0);
    EXPECT_EQ(files(), before);
}

TEST_F(CliOfflineTest, CommandsThatNameNothingFailWithTheReason)
{
    struct Case {
        std::vector<std::string> command;
        int exitCode;
        std::string says;
    };
    const std::vector<Case> cases {
        { { "disable", "hkcu-run/Chat" }, 1, "hkcu-run@PROFILE" },
        { { "disable", "hkcu-run@carol/Chat" }, 1, "no user profile carol" },
        { { "disable", "hklm-run@alice/Agent" }, 1, "place of the machine" },
        { { "enable", "hklm-run/Agent" }, 1, "enabled already" },
        { { "remove", "hklm-run/Nothing" }, 1, "no entry hklm-run/Nothing" },
        { { "add", "hklm-run", "agent", "x.exe" }, 1, "exists already" },
        { { "add", "common-startup", "a:b", "x.exe" }, 1, "cannot be a file name" },
        { { "disable", "hklm-runservices/Agent" }, 2, "no LOCATION/NAME of a Windows installation" },
        { { "undo" }, 1, "no change" },
    };
    const auto before = files();
    for (const Case& c : cases) {
        CliResult result = change(c.command);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.command[0] << " " << c.command[1];
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
    EXPECT_EQ(files(), before);
}

// Where Windows would find a changed hive inconsistent, or the drive cannot be written, every
// change is refused with the reason, and nothing on the drive changes.
TEST_F(CliOfflineTest, RefusedChangesSayWhyAndTouchNothing)
{
    struct Undo {
        std::string command;
        ~Undo() { if (!command.empty()) (void)std::system(command.c_str()); }
    };
    const std::vector<std::vector<std::string>> commands {
        { "disable", "hklm-run/Agent" }, { "enable", "hklm-run/Expand" }, { "add", "hklm-run", "New", "new.exe" },
        { "remove", "hklm-run/Agent" }, { "undo" }, { "disable", "common-startup/common.bat" },
        { "remove", "user-startup@alice/mine.cmd" },
    };
    for (const std::string way : { "dirty", "hibernated", "read-only" }) {
        SCOPED_TRACE(way);
        SetUp();
        // One change to take back, and one disabled value to enable.
        ASSERT_EQ(change({ "disable", "hklm-run/Expand" }).exitCode, 0);
        Undo undo;
        std::string why;
        bool filesToo = true;
        if (way == "dirty") {
            testing_support::markDirty(software());
            why = "transaction logs";
            filesToo = false; // a StartUp file is no part of the hive
        } else if (way == "hibernated") {
            writeFile(root() / "hiberfil.sys", "HIBR" + std::string(60, 'x'));
            why = "hibernated";
        } else {
            const std::string quoted = shellQuoted(root());
            if (std::system(("mount --bind " + quoted + " " + quoted + " 2>/dev/null").c_str()) == 0) {
                undo.command = "umount " + quoted;
                if (std::system(("mount -o remount,ro,bind " + quoted + " 2>/dev/null").c_str()) != 0)
                    GTEST_SKIP() << "cannot remount read-only";
                why = "read-only";
            } else {
                fs::permissions(software(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                why = "read-only";
                filesToo = false;
            }
        }
        const auto before = files();
        for (const auto& command : commands) {
            if (!filesToo && command.size() > 1 && command[1].find("startup") != std::string::npos)
                continue;
            CliResult result = change(command);
            EXPECT_EQ(result.exitCode, 1) << command[0] << " " << (command.size() > 1 ? command[1] : "");
            EXPECT_NE(result.err.find(why), std::string::npos) << result.err;
            EXPECT_EQ(result.err.find(why), result.err.rfind(why)) << "said once: " << result.err;
            EXPECT_NE(result.err.find("nothing was changed"), std::string::npos) << result.err;
        }
        EXPECT_EQ(files(), before);
        EXPECT_TRUE(rows().contains("hklm-run,Agent,logon")); // reading still works
    }
}

// The window removes a value through RegDeleteValueA; the command line takes it back.
TEST_F(CliOfflineTest, AValueTheWindowRemovedIsTakenBackByUndo)
{
    if (!installed("hivexregedit") || !installed("reged"))
        GTEST_SKIP() << "hivexregedit (libhivex-bin) or reged (chntpw) is not installed";
    const Exports before = exportHive(software(), m_folder.path());
    {
        testing_support::ScopedEnv machine("PELLOMARCH_ROOT", root().string());
        testing_support::ScopedEnv state("XDG_STATE_HOME", (m_folder / "state").string());
        machine::MachineRoot::reset();
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("Software\\" + Cv + "Run").c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        ASSERT_EQ(RegDeleteValueA(key, "expand"), ERROR_SUCCESS); // the middle one of three
        RegCloseKey(key);
        machine::MachineRoot::reset();
    }
    EXPECT_FALSE(rows().contains("hklm-run,Expand,logon"));
    CliResult undo = change({ "undo" });
    ASSERT_EQ(undo.exitCode, 0) << undo.err;
    EXPECT_NE(undo.out.find("restored the value Expand"), std::string::npos) << undo.out;
    EXPECT_EQ(exportHive(software(), m_folder.path()), before);
}

// A bare program name is looked for along PATH of the SYSTEM hive's current control set.
TEST_F(CliOfflineTest, TargetsAreFoundAlongTheSystemHivesPath)
{
    const fs::path system = root() / "WINDOWS/System32/config/SYSTEM";
    testing_support::writeEmptyHive(system);
    const std::string environment = "\\Control\\Session Manager\\Environment";
    ASSERT_TRUE(testing_support::fillHive(system, {
        { "Select", "Current", 4, { 2, 0, 0, 0 } },
        { "ControlSet001" + environment, "Path", 2, testing_support::registryText("C:\\Decoy") },
        { "ControlSet002" + environment, "Path", 2, testing_support::registryText("%SystemRoot%\\system32;C:\\Tools") },
    }));
    writeFile(root() / "Tools/helper.exe", "MZ");
    writeFile(root() / "Decoy/helper.exe", "MZ");
    ASSERT_EQ(change({ "add", "hklm-run", "Helper", "helper --now" }).exitCode, 0);
    std::vector<std::string> fields = row("hklm-run", "Helper");
    ASSERT_GE(fields.size(), 9u);
    EXPECT_EQ(fields[7], "C:\\Tools\\helper.exe");
    EXPECT_EQ(fields[8], "true");
}

} // namespace
