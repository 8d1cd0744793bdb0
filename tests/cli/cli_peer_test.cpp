// pellomarch-cli against Wine's own boot, on one prefix that `wineboot -i` made, shared by every
// case of this process: entries that Wine itself put in each location, what a session start and a
// plain `wineboot` then run, and what disable, enable and undo change about that.

#include "CliRun.h"
#include "SandboxedServer.h"
#include "WinePrefix.h"

#include "machine/root/MachineRoot.h"
#include "machine/registry/RegistryFile.h"
#include "win/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

using namespace cli_testing;
using testing_support::readFile;
using testing_support::runShell;
using testing_support::wineEnv;
using testing_support::writeFile;

// Boots a prefix made by Wine itself and compares what the command-line program says and does with
// what Wine then starts. A planted entry is a command that leaves a file named after it, so a case
// plants entries, starts Wine and collects the files to learn which ones ran. The prefix is made
// once before the first case and kept until the last, so entries planted by one case are still
// there for the next. The server has to be down before the registry files are read or edited
// directly, and one case keeps it up to take the other route. The last test has a prefix of its
// own, with the server inside a sandbox.
const char Version[] = "Software\\Microsoft\\Windows\\CurrentVersion";

class CliPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Leaves s_folder null. SetUp makes the same check and skips before anything calls
        // prefix(), which dereferences that pointer.
        if (!testing_support::installed("wine"))
            return;
        s_folder = new testing_support::TestFolder;
        // The boot is left to end by itself: a server ended at once may leave the shell's
        // registration of links unwritten, and Wine then starts no link of the StartUp folder.
        runShell(wineEnv(prefix()) + "wineboot -i >/dev/null 2>&1; " + wineEnv(prefix()) + "wineserver -w");
        // Looked at after `wineserver -w`, because the server writes its registry to the files
        // when it ends; before that the file could be missing from a good boot.
        s_ready = fs::exists(prefix() / "system.reg");
        if (s_ready) {
            // Wine's own link maker: its scripting host's WScript.Shell.
            writeFile(prefix() / "drive_c/mklink.js",
                      "var link = new ActiveXObject(\"WScript.Shell\").CreateShortcut(WScript.Arguments.Item(0));\r\n"
                      "link.TargetPath = WScript.Arguments.Item(1);\r\nlink.Arguments = WScript.Arguments.Item(2);\r\nlink.Save();\r\n");
            // A Windows path as Wine's registry gives it, not a host path, since wineLink hands it
            // on to a script inside Wine. It is empty if the query finds nothing.
            s_startup = wineQuery("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Startup");
        }
    }
    static void TearDownTestSuite()
    {
        // The pointer is null where Wine is not installed, and prefix() would fail. The server is
        // stopped first, while the prefix path can still be formed.
        if (s_folder)
            runShell(wineEnv(prefix()) + "wineserver -k");
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override
    {
        if (!testing_support::installed("wine"))
            GTEST_SKIP() << "wine is not installed";
        // A fatal failure in SetUp keeps googletest from running the case's body, so a failed boot
        // is reported as such and not as a series of wrong listings.
        ASSERT_TRUE(s_ready) << "wineboot -i made no prefix";
        // The redirection in a marking command creates a file but no folder, so without this
        // folder an entry would run and leave no trace.
        fs::create_directories(marks());
    }

    static fs::path prefix() { return s_folder->path() / "prefix"; }
    static fs::path marks() { return prefix() / "drive_c/marks"; }

    static std::string wine(const std::string& arguments)
    {
        return runShell(wineEnv(prefix()) + "wine " + arguments + " 2>/dev/null", testing_support::StandardError::Discarded).text;
    }
    // Cuts the data out of the output of `reg query`: a line "live-value    REG_SZ    C:\a.exe"
    // gives "C:\a.exe", from behind the type and its blanks to the line end. A missing value gives
    // an empty string, and so does one of type REG_EXPAND_SZ, whose name does not contain REG_SZ.
    static std::string wineQuery(const std::string& key, const std::string& name)
    {
        std::string text = wine("reg query " + shellQuoted(key) + " /v " + shellQuoted(name));
        std::size_t type = text.find("REG_SZ");
        if (type == std::string::npos)
            return {};
        std::string value = text.substr(type + 6);
        value.erase(0, value.find_first_not_of(' '));
        return value.substr(0, value.find_first_of("\r\n"));
    }
    // `-k` asks for the end and `-w` waits for it. Without the wait the next step could read or
    // edit the files while the server has yet to write them.
    static void stopServer() { runShell(wineEnv(prefix()) + "wineserver -k; " + wineEnv(prefix()) + "wineserver -w"); }

    // A command that leaves the file C:\marks\<mark>.txt when it runs.
    static std::string marking(const std::string& mark)
    {
        // The file's name without its extension is what takeMarks returns, so a mark must hold no
        // dot and nothing that cmd would need quoted.
        return "C:\\windows\\system32\\cmd.exe /c echo x > C:\\marks\\" + mark + ".txt";
    }
    // The mark serves both as the value's name and as the file its command writes, which ties a
    // listed entry to a run. `extra` goes to the shell unquoted, for options such as /reg:32,
    // which selects the 32-bit view of the same key.
    static void wineRegAdd(const std::string& key, const std::string& mark, const std::string& extra = "")
    {
        runShell(wineEnv(prefix()) + "wine reg add " + shellQuoted(key) + " /v " + shellQuoted(mark) + " /d "
                 + shellQuoted(marking(mark)) + " /f " + extra + " >/dev/null 2>&1");
    }
    // The command is split in two here because a link keeps its target and its arguments apart.
    // The script that SetUpTestSuite wrote to C:\mklink.js takes them as its second and third
    // argument.
    static void wineLink(const std::string& folder, const std::string& mark)
    {
        wine("cscript //nologo " + shellQuoted("C:\\mklink.js") + " " + shellQuoted(folder + "\\" + mark + ".lnk") + " "
             + shellQuoted("C:\\windows\\system32\\cmd.exe") + " " + shellQuoted("/c echo x > C:\\marks\\" + mark + ".txt"));
    }

    // The marks left since the last call, each taken away.
    static std::set<std::string> takeMarks()
    {
        std::set<std::string> found;
        // With the error code, a marks folder that can't be read counts as no marks instead of
        // throwing out of the test.
        std::error_code ignored;
        for (const auto& item : fs::directory_iterator(marks(), ignored)) {
            found.insert(item.path().stem().string());
            fs::remove(item.path(), ignored);
        }
        return found;
    }
    // A new session: the server starts, and with it `wineboot --init`. With the process trace,
    // which shows what it started.
    static std::string sessionStart()
    {
        // A server that is still up would be joined by the next command, and no new session would
        // begin.
        stopServer();
        // The order of the redirections matters: standard error, where the trace goes, is sent to
        // the pipe first, and then standard output is dropped. The other way round both would be
        // dropped.
        std::string trace = runShell(wineEnv(prefix()) + "WINEDEBUG=+process wine cmd /c exit 2>&1 >/dev/null | grep cmdline").text;
        // Waits for the programs that the session started, so that their marks are written when
        // the caller collects them.
        runShell(wineEnv(prefix()) + "wineserver -w");
        return trace;
    }
    // The server is stopped here too, so this is a session start followed by a `wineboot`, and
    // entries of both kinds leave marks. A caller that wants to tell them apart has to compare
    // with sessionStart.
    static void plainWineboot()
    {
        stopServer();
        runShell(wineEnv(prefix()) + "wine wineboot >/dev/null 2>&1; " + wineEnv(prefix()) + "wineserver -w");
    }

    CliResult cli(std::vector<std::string> arguments)
    {
        // The option goes in right behind the command's name, so the list must not be empty. The
        // state folder lies in the test's own folder, which keeps the user's undo journal out of
        // play and lets one call undo what an earlier one did.
        arguments.insert(arguments.begin() + 1, { "--prefix", prefix().string() });
        return runCli(arguments, { "XDG_STATE_HOME=" + (s_folder->path() / "state").string() }, s_folder->path());
    }
    // Each entry of the JSON list as "location/name" -> its runs and enabled fields.
    std::map<std::string, std::string> listed()
    {
        CliResult json = cli({ "list", "--json" });
        EXPECT_EQ(json.exitCode, 0) << json.err;
        writeFile(s_folder->path() / "list.json", json.out);
        // Python reads the JSON, so the program's output is checked by a parser that is not its
        // own. Each row comes back as one line with a tab, for instance "hklm-run/kept-value",
        // tab, "never false", and is split at that tab into key and text.
        auto rows = runShell("python3 -c 'import json,sys\nfor e in json.load(open(sys.argv[1])): print(e[\"location\"]+\"/\"+e[\"name\"]+\"\\t\"+e[\"runs\"]+\" \"+str(e[\"enabled\"]).lower())' "
                             + shellQuoted(s_folder->path() / "list.json"));
        std::map<std::string, std::string> out;
        std::istringstream lines(rows.text);
        for (std::string line; std::getline(lines, line);)
            out[line.substr(0, line.find('\t'))] = line.substr(line.find('\t') + 1);
        return out;
    }

    static testing_support::TestFolder* s_folder;
    static bool s_ready;
    // The user's StartUp folder, asked of Wine once and used by several cases.
    static std::string s_startup;
};

testing_support::TestFolder* CliPeer::s_folder = nullptr;
bool CliPeer::s_ready = false;
std::string CliPeer::s_startup;

// Plants one entry per location through Wine's own tools, lists them, then boots twice and derives
// from the marks what the "runs" field should have said.
TEST_F(CliPeer, WhatWinePutsInEachLocationIsListedThereAndRunsWhenListSays)
{
    const std::string hklm = std::string("HKLM\\") + Version, hkcu = std::string("HKCU\\") + Version;
    wineRegAdd(hklm + "\\Run", "hklm-run");
    wineRegAdd(hklm + "\\Run", "hklm-run-wow64", "/reg:32");
    wineRegAdd(hkcu + "\\Run", "hkcu-run");
    wineRegAdd(hklm + "\\RunOnce", "hklm-runonce");
    wineRegAdd(hklm + "\\RunOnce", "hklm-runonce-wow64", "/reg:32");
    wineRegAdd(hklm + "\\RunServices", "hklm-runservices");
    wineRegAdd(hklm + "\\RunServicesOnce", "hklm-runservicesonce");
    wineRegAdd(hkcu + "\\RunOnce", "hkcu-runonce");
    wineRegAdd(hklm + "\\Policies\\Explorer\\Run", "hklm-policies-run");
    // A value of another type in the same key, with its own mark, so that the listing is also held
    // against what Wine does with an expandable string.
    runShell(wineEnv(prefix()) + "wine reg add " + shellQuoted(hklm + "\\Run") + " /v hklm-run-expand /t REG_EXPAND_SZ /d "
             + shellQuoted(marking("hklm-run-expand")) + " /f >/dev/null 2>&1");
    // With an empty folder name the links would land in the root of the drive, and the failure
    // would show up far from its cause.
    ASSERT_FALSE(s_startup.empty());
    wineLink(s_startup, "user-startup");
    wineLink(wineQuery("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Common Startup"), "common-startup");
    // Puts what was added into the files before the program lists them.
    stopServer();

    // Where each one is listed.
    const std::map<std::string, std::string> locations = {
        { "hklm-run", "hklm-run/hklm-run" },
        { "hklm-run-wow64", "hklm-run-wow64/hklm-run-wow64" },
        { "hkcu-run", "hkcu-run/hkcu-run" },
        { "hklm-runonce", "hklm-runonce/hklm-runonce" },
        { "hklm-runonce-wow64", "hklm-runonce-wow64/hklm-runonce-wow64" },
        { "hklm-runservices", "hklm-runservices/hklm-runservices" },
        { "hklm-runservicesonce", "hklm-runservicesonce/hklm-runservicesonce" },
        { "hkcu-runonce", "hkcu-runonce/hkcu-runonce" },
        { "hklm-policies-run", "hklm-policies-run/hklm-policies-run" },
        { "hklm-run-expand", "hklm-run/hklm-run-expand" },
        { "user-startup", "user-startup/user-startup.lnk" },
        { "common-startup", "common-startup/common-startup.lnk" },
    };
    // Listed before Wine boots again, because values of the RunOnce kind are deleted as they are
    // run and would be missing from a later listing.
    std::map<std::string, std::string> rows = listed();
    for (const auto& [mark, entry] : locations)
        EXPECT_TRUE(rows.count(entry)) << entry << " is not listed";
    // For a missing row operator[] yields an empty string, so the comparison fails without
    // throwing. This entry is one that Wine's own setup made.
    EXPECT_EQ(rows["hklm-runservices/winemenubuilder"], "session-start true");

    // What Wine runs, against what list says.
    takeMarks();
    std::string trace = sessionStart();
    std::set<std::string> atSessionStart = takeMarks();
    plainWineboot();
    std::set<std::string> atWineboot = takeMarks();
    for (const auto& [mark, entry] : locations) {
        SCOPED_TRACE(entry);
        // The session start is asked first because the plain `wineboot` also began with one: an
        // entry that runs at each session start has its mark in both sets, and one found in the
        // second set alone needed the `wineboot`.
        std::string runs = atSessionStart.count(mark) ? "session-start" : atWineboot.count(mark) ? "wineboot" : "never";
        EXPECT_EQ(rows[entry], runs + " true");
    }
    // Wine's own entry leaves no mark, so its run is read from the process trace.
    EXPECT_NE(trace.find("winemenubuilder.exe -a -r"), std::string::npos) << "a session start runs winemenubuilder";
}

TEST_F(CliPeer, ADisabledRunValueAndStartupLinkRunAgainOnlyOnceEnabled)
{
    wineRegAdd(std::string("HKLM\\") + Version + "\\Run", "kept-value");
    wineLink(s_startup, "kept-link");
    stopServer();
    ASSERT_EQ(cli({ "disable", "hklm-run/kept-value" }).exitCode, 0);
    ASSERT_EQ(cli({ "disable", "user-startup/kept-link.lnk" }).exitCode, 0);
    EXPECT_EQ(listed()["hklm-run/kept-value"], "never false");
    // Clears marks left by earlier boots, which would otherwise count as runs of the disabled
    // entries.
    takeMarks();
    plainWineboot();
    std::set<std::string> whileDisabled = takeMarks();
    // Looks for these two names and not for an empty set, since entries planted by other cases
    // share the prefix and may run too.
    EXPECT_FALSE(whileDisabled.count("kept-value"));
    EXPECT_FALSE(whileDisabled.count("kept-link"));

    ASSERT_EQ(cli({ "enable", "hklm-run/kept-value" }).exitCode, 0);
    ASSERT_EQ(cli({ "enable", "user-startup/kept-link.lnk" }).exitCode, 0);
    plainWineboot();
    std::set<std::string> enabled = takeMarks();
    EXPECT_TRUE(enabled.count("kept-value"));
    EXPECT_TRUE(enabled.count("kept-link"));
}

TEST_F(CliPeer, DisablingWinemenubuilderStopsItAtTheNextSessionStart)
{
    stopServer();
    ASSERT_EQ(cli({ "disable", "hklm-runservices/winemenubuilder" }).exitCode, 0);
    EXPECT_EQ(sessionStart().find("winemenubuilder"), std::string::npos);
    stopServer();
    // Checks the way back and also leaves the shared prefix as Wine made it for the cases that
    // follow.
    ASSERT_EQ(cli({ "enable", "hklm-runservices/winemenubuilder" }).exitCode, 0);
    EXPECT_NE(sessionStart().find("winemenubuilder.exe -a -r"), std::string::npos);
}

TEST_F(CliPeer, UndoAfterTheWindowsRemoveBringsTheValueBackByteForByte)
{
    const std::string key = std::string("HKLM\\") + Version + "\\Run";
    // The name has a blank, and the data has quotes, backslashes and a letter outside ASCII, each
    // a chance for a byte to change on the way through the journal and back.
    runShell(wineEnv(prefix()) + "wine reg add " + shellQuoted(key) + " /v " + shellQuoted("Backup Agent")
             + " /d " + shellQuoted("\"C:\\Program Files\\Backup\\agent.exe\" /tray \xc3\xa9") + " /f >/dev/null 2>&1");
    const std::string before = wine("reg query " + shellQuoted(key) + " /v " + shellQuoted("Backup Agent"));
    ASSERT_NE(before.find("agent.exe"), std::string::npos) << before;
    stopServer();
    // Parses the file anew at each call, so it shows the state at that moment. The path starts
    // below HKEY_LOCAL_MACHINE because system.reg holds that hive; an unreadable file and a
    // missing value both give nothing.
    auto value = [&]() -> std::optional<machine::RegistryValue> {
        auto file = machine::RegistryFile::parse(readFile(prefix() / "system.reg"));
        return file ? file->value(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", u"Backup Agent") : std::nullopt;
    };
    const auto original = value();
    ASSERT_TRUE(original);
    {
        // The registry functions below run in this test process and not under Wine, so the
        // environment has to point them at the prefix. The state folder must equal the one that
        // cli() passes, or the later undo would look in another journal.
        testing_support::ScopedEnv root("PELLOMARCH_ROOT", prefix().string());
        testing_support::ScopedEnv state("XDG_STATE_HOME", (s_folder->path() / "state").string());
        machine::MachineRoot::reset();
        HKEY run = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_ALL_ACCESS, &run), ERROR_SUCCESS);
        ASSERT_EQ(RegDeleteValueA(run, "Backup Agent"), ERROR_SUCCESS);
        RegCloseKey(run);
        machine::MachineRoot::reset();
    }
    ASSERT_FALSE(value());
    CliResult undo = cli({ "undo" });
    ASSERT_EQ(undo.exitCode, 0) << undo.err;
    const auto back = value();
    ASSERT_TRUE(back);
    // Compared as raw type and data first; the query further down then shows that Wine itself
    // reads the same value.
    EXPECT_EQ(back->type, original->type);
    EXPECT_EQ(back->data, original->data);
    EXPECT_EQ(wine("reg query " + shellQuoted(key) + " /v " + shellQuoted("Backup Agent")), before);
}

} // namespace

namespace {

TEST_F(CliPeer, WhileTheServerRunsAChangeGoesThroughIt)
{
    const std::string run = std::string("HKLM\\") + Version + "\\Run";
    wineRegAdd(run, "live-value");
    // The server stays: a change written to system.reg now would be lost when it ends.
    runShell(wineEnv(prefix()) + "wineserver -p 60");
    CliResult disabled = cli({ "disable", "hklm-run/live-value" });
    ASSERT_EQ(disabled.exitCode, 0) << disabled.err;
    // wineQuery asks the live server, so an empty answer means that the value has left the Run key
    // in the server's memory and not just in a file.
    EXPECT_EQ(wineQuery(run, "live-value"), "");
    // A disabled value is kept under a key named after its location, with its data unchanged.
    EXPECT_EQ(wineQuery("HKLM\\Software\\Pellomarch\\Disabled\\hklm-run", "live-value"), marking("live-value"));
    CliResult enabled = cli({ "enable", "hklm-run/live-value" });
    ASSERT_EQ(enabled.exitCode, 0) << enabled.err;
    EXPECT_EQ(wineQuery(run, "live-value"), marking("live-value"));
    stopServer();
    // Now read from the files after the server has written them, which shows that the change was
    // really made in the server and survived its end.
    EXPECT_EQ(listed()["hklm-run/live-value"], "wineboot true") << "what the server writes when it ends";
}

} // namespace

namespace {

// A Wine server behind a sandbox's private /tmp, as Flatpak launchers run Wine: its registry is in
// its memory, out of reach, and goes over the files when it ends. Every change of the registry is
// refused with the program to close; what is reported done survives the server's end.
TEST(CliSandbox, EveryRegistryChangeIsRefusedAndNothingReportedDoneIsUndone)
{
    if (!testing_support::installed("wine"))
        GTEST_SKIP() << "wine is not installed";
    testing_support::TestFolder folder;
    const fs::path prefix = folder / "prefix";
    // A separate prefix, because the sandboxed server holds this one for itself until it is ended.
    ASSERT_TRUE(testing_support::makeWinePrefix(prefix));
    auto cli = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin() + 1, { "--prefix", prefix.string() });
        return runCli(arguments, { "XDG_STATE_HOME=" + (folder / "state").string() }, folder.path());
    };
    // Both are added before the server starts, so it loads them and will write them back.
    ASSERT_EQ(cli({ "add", "hklm-run", "A", "C:\\a.exe" }).exitCode, 0);
    ASSERT_EQ(cli({ "add", "hkcu-run", "B", "C:\\b.exe" }).exitCode, 0);

    // The server's first work is to add a value that then exists in its memory alone. Finding it
    // in the files later proves that the server wrote them.
    testing_support::SandboxedServer sandbox(
        prefix, std::string("wine reg add 'HKLM\\") + Version + "\\Run' /v Sandboxed /d 'C:\\s.exe' /f >/dev/null 2>&1");
    // A machine that can't set up such a sandbox skips the test instead of failing it.
    if (!sandbox.unavailable().empty())
        GTEST_SKIP() << sandbox.unavailable();
    ASSERT_TRUE(sandbox.running()) << sandbox.log();
    // Taken once the server runs, so any difference later on comes from a command under test.
    const std::string system = readFile(prefix / "system.reg"), user = readFile(prefix / "user.reg");

    // Disable, add and remove are tried, with both hives among them, since each hive is a file of
    // its own.
    for (const std::vector<std::string>& change : std::vector<std::vector<std::string>>{
             { "disable", "hklm-run/A" }, { "disable", "hkcu-run/B" }, { "add", "hklm-run", "C", "C:\\c.exe" }, { "remove", "hkcu-run/B" } }) {
        SCOPED_TRACE(change[0] + " " + change[1]);
        CliResult refused = cli(change);
        EXPECT_EQ(refused.exitCode, 1);
        for (const char* part : { "cannot reach it", "close the program that holds it", "ping.exe -n ", "sandbox-launcher.sh" })
            EXPECT_NE(refused.err.find(part), std::string::npos) << part << "\n" << refused.err;
    }
    // Not the registry: a link in the StartUp folder is made at once.
    CliResult linked = cli({ "add", "user-startup", "Notes", "C:\\windows\\notepad.exe" });
    EXPECT_EQ(linked.exitCode, 0) << linked.err;
    EXPECT_EQ(readFile(prefix / "system.reg"), system);
    EXPECT_EQ(readFile(prefix / "user.reg"), user);

    // The files are read, with one line saying that they may be old.
    CliResult listedNow = cli({ "list", "--csv" });
    EXPECT_EQ(listedNow.exitCode, 0) << listedNow.err;
    EXPECT_NE(listedNow.out.find(",hklm-run,A,C:\\a.exe,REG_SZ,wineboot,true,"), std::string::npos) << listedNow.out;
    // One newline means exactly one line of warning, with no second message for the second hive.
    EXPECT_EQ(std::count(listedNow.err.begin(), listedNow.err.end(), '\n'), 1) << listedNow.err;
    EXPECT_NE(listedNow.err.find("may hold newer data"), std::string::npos) << listedNow.err;

    // From here on the server's memory has gone over the files, the moment at which a change
    // wrongly reported as done would vanish.
    sandbox.end();
    CliResult after = cli({ "list", "--csv" });
    ASSERT_EQ(after.exitCode, 0) << after.err;
    EXPECT_EQ(after.err, "");
    // A and B are still enabled as their disabling was refused, Sandboxed arrives from the
    // server's memory, and Notes is a file that the registry write does not touch.
    for (const char* row : { ",hklm-run,A,C:\\a.exe,REG_SZ,wineboot,true,", ",hkcu-run,B,C:\\b.exe,REG_SZ,wineboot,true,",
                             ",hklm-run,Sandboxed,C:\\s.exe,REG_SZ,wineboot,true,", ",user-startup,Notes.lnk," })
        EXPECT_NE(after.out.find(row), std::string::npos) << row << "\n" << after.out << sandbox.log();
    EXPECT_EQ(after.out.find(",hklm-run,C,"), std::string::npos) << after.out;
}

} // namespace
