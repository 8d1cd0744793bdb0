// pellomarch-cli as a whole process, on small machine folders of the test's own.

#include "CliRun.h"
#include "HiveFixture.h"

#include "machine/root/MachineRoot.h"
#include "machine/registry/RegistryFile.h"
#include "machine/registry/RegistryText.h"
#include "win/FileApi.h"
#include "win/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace cli_testing;
using testing_support::readFile;
using testing_support::writeFile;

// Runs the command-line program as a child process on small prefixes and judges it by its exit
// status, its two output streams and the bytes it leaves in the files. A status of 0 is success, 1
// a failed command and 2 a wrong command line. Results are read back by other means than the
// program's output code: the registry files through RegistryFile, JSON and CSV through Python, and
// the table's entries through bash. Some cases delete through the registry and file functions
// inside the test process, then undo with the child; both must name the same root and state folder
// for that. A child process that holds a lock plays the running Wine server.
const std::u16string RunKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";


// Two lowercase digits per byte, the form that Python's hex() gives, so both sides can be compared
// as text. The character is unsigned because a byte such as c3 would be negative as a signed one
// and index outside the digits: 195 >> 4 is 12, "c", and 195 & 15 is 3, "3".
std::string hexOf(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// The command line

TEST_F(CliTest, UsageErrorsExitWithTwoAndSayWhy)
{
    const std::string p = prefix().string();
    // The last four have a valid prefix and valid options and fail on the operand alone: an
    // unknown location, no slash, nothing behind the slash, and an unknown location for add. They
    // must still count as usage errors and not as failures of the command.
    const std::vector<std::vector<std::string>> cases = {
        {},
        { "frobnicate" },
        { "list", "--bogus" },
        { "list", "--json", "--csv" },
        { "list", "--prefix" },
        { "list", "--all", "--prefix", p },
        { "list", "extra" },
        { "list", "--json=yes" },
        { "disable" },
        { "add", "hklm-run", "name", "command", "extra" },
        { "enable", "--all", "hklm-run/a" },
        { "add", "hklm-run", "name" },
        { "remove", "--csv", "hklm-run/a" },
        { "undo", "--json" },
        { "prefixes", "--prefix", p },
        { "--version", "list" },
        { "disable", "--prefix", p, "nowhere/x" },
        { "disable", "--prefix", p, "hklm-run" },
        { "disable", "--prefix", p, "hklm-run/" },
        { "add", "--prefix", p, "nowhere", "x", "y" },
    };
    for (const auto& arguments : cases) {
        // Joined for the trace, since the loop's index would not tell which command line failed.
        std::string shown;
        for (const auto& a : arguments)
            shown += a + " ";
        SCOPED_TRACE(shown);
        CliResult result = run(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("pellomarch-cli: "), std::string::npos);
        // Standard output stays empty, so a script that reads it never takes an error text for
        // data.
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(CliTest, HelpOfEachCommandAndTheVersion)
{
    for (const char* command : { "list", "disable", "enable", "add", "remove", "undo", "prefixes" }) {
        SCOPED_TRACE(command);
        CliResult result = run({ command, "--help" });
        EXPECT_EQ(result.exitCode, 0);
        // rfind with position 0 tests for a prefix: it gives 0 if the text starts with the usage
        // line and npos otherwise.
        EXPECT_EQ(result.out.rfind(std::string("Usage: pellomarch-cli ") + command, 0), 0u) << result.out;
    }
    CliResult help = run({ "--help" });
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("prefixes"), std::string::npos);
    CliResult version = run({ "--version" });
    EXPECT_EQ(version.exitCode, 0);
    // Compared whole, so nothing else may be printed around the version that the build defines.
    EXPECT_EQ(version.out, std::string("pellomarch-cli ") + PELLOMARCH_CLI_VERSION + "\n");
}

TEST_F(CliTest, FailuresExitWithOneAndTheReason)
{
    CliResult missing = on("remove", { "hklm-run/nothing" });
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("no entry hklm-run/nothing"), std::string::npos) << missing.err;
    CliResult noPrefix = run({ "list", "--prefix", (m_folder / "nowhere").string() });
    EXPECT_EQ(noPrefix.exitCode, 1);
    EXPECT_NE(noPrefix.err.find("nowhere does not exist"), std::string::npos) << noPrefix.err;
    // Asked before the first successful add, while the journal has nothing for this prefix. After
    // that add there would be a change to take back.
    CliResult nothingToUndo = on("undo");
    EXPECT_EQ(nothingToUndo.exitCode, 1);
    EXPECT_NE(nothingToUndo.err.find("no change"), std::string::npos) << nothingToUndo.err;
    ASSERT_EQ(on("add", { "hklm-run", "Twice", "notepad.exe" }).exitCode, 0);
    // Differs from the first name in case alone: registry names are equal without regard to case,
    // so this has to be a clash and not a second value.
    CliResult twice = on("add", { "hklm-run", "twice", "notepad.exe" });
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_NE(twice.err.find("exists already"), std::string::npos) << twice.err;
}

TEST_F(CliTest, WithoutPrefixTheRootOfTheWindowIsUsed)
{
    std::vector<std::string> env = environment();
    env.push_back("PELLOMARCH_ROOT=" + prefix().string());
    // Calls runCli directly with no --prefix among the arguments, so the variable alone decides
    // which folder is changed.
    ASSERT_EQ(runCli({ "add", "hklm-run", "Chosen", "notepad.exe" }, env, m_folder.path()).exitCode, 0);
    EXPECT_TRUE(hive("system.reg").value(RunKey, u"Chosen"));
    // Replaces the last element, so PELLOMARCH_ROOT is no longer passed and WINEPREFIX is tested
    // by itself on the same prefix.
    env.back() = "WINEPREFIX=" + prefix().string();
    CliResult listed = runCli({ "list", "--csv" }, env, m_folder.path());
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_NE(listed.out.find(",hklm-run,Chosen,"), std::string::npos) << listed.out;
}

// The machine the window chose last, where neither variable names one; where it is gone, the next
// of the order, said once on standard error.
TEST_F(CliTest, WithoutPrefixTheMachineChosenLastIsUsed)
{
    // `own` is where the program's own machine belongs once XDG_DATA_HOME points into the test
    // folder; the message below has to name it.
    const fs::path config = m_folder / "config", own = m_folder / "data/pellomarch";
    std::vector<std::string> env = environment();
    env.push_back("XDG_CONFIG_HOME=" + config.string());
    env.push_back("XDG_DATA_HOME=" + (m_folder / "data").string());
    // The remembered choice is a text file with the folder's path and a line end.
    testing_support::writeFile(config / "pellomarch/machine", prefix().string() + "\n");
    ASSERT_EQ(runCli({ "add", "hklm-run", "Chosen", "notepad.exe" }, env, m_folder.path()).exitCode, 0);
    EXPECT_TRUE(hive("system.reg").value(RunKey, u"Chosen"));

    // The choice is left in place while its folder goes away, as when a user moves or deletes a
    // prefix.
    fs::rename(prefix(), m_folder / "moved");
    CliResult listed = runCli({ "list", "--csv" }, env, m_folder.path());
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.err, "pellomarch-cli: The machine chosen last, " + prefix().string()
                              + ", does not exist. Pellomarch opens " + own.string() + " instead.\n");
    EXPECT_EQ(listed.out.find(",Chosen,"), std::string::npos) << listed.out;
    // The outdated choice is deleted together with the warning, which is why the next listing is
    // silent.
    EXPECT_FALSE(fs::exists(config / "pellomarch/machine"));
    listed = runCli({ "list", "--csv" }, env, m_folder.path());
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.err, "");
}

// A root named by WINEPREFIX or --prefix is the user's: one that is no prefix is refused, naming
// the folder, and nothing is made there. Only the program's own machine is made on first use. A
// listing makes nothing anywhere, not even a lock.
TEST_F(CliTest, OnlyTheProgramsOwnMachineIsMadeAndAListingMakesNothing)
{
    // Home, state and roots all lie below this one folder, so comparing its contents shows a file
    // made in any of them.
    const fs::path world = m_folder / "world";
    const fs::path roots = world / "roots";
    // Refused means status 1 and the reason, Listed means success with nothing changed, and Made
    // means success with a system.reg created in the folder.
    enum Outcome { Refused, Listed, Made };
    // One way to name a root, together with what stands at that place beforehand. The name is also
    // used as the folder's name and, for a Windows installation, picks what is compared.
    struct Case {
        const char* name;
        const char* variable; // "--prefix", an environment variable, or nullptr for neither
        std::function<void(const fs::path&)> make;
        Outcome outcome;
        const char* reason; // after the folder's name
    };
    // A hive's first reader takes its writers' lock in the state folder, to clear what a killed
    // writer left; of an installation only the Windows drive is compared.
    const auto compared = [&](const Case& c, const fs::path& folder) {
        // The search is for "Windows" in exactly this case, so "WINEPREFIX a prefix" compares all
        // of `world`, while "WINEPREFIX a Windows installation" compares just its folder.
        return testing_support::folderContents(std::string(c.name).find("Windows") != std::string::npos ? folder : world);
    };
    const auto nothing = [](const fs::path&) {};
    // The folder has a drive_c with a user's file in it but no system.reg, so it exists and is
    // still no prefix.
    const auto notAPrefix = [](const fs::path& folder) { writeFile(folder / "drive_c/notes.txt", "mine"); };
    const auto smallPrefix = [](const fs::path& folder) { makeSmallPrefix(folder); };
    const auto windows = [](const fs::path& folder) { testing_support::makeWindowsInstallation(folder); };
    const Case cases[] = {
        {"WINEPREFIX missing", "WINEPREFIX", nothing, Refused, " that WINEPREFIX names does not exist"},
        {"WINEPREFIX without system.reg", "WINEPREFIX", notAPrefix, Refused,
         " that WINEPREFIX names holds no system.reg: it is no Wine prefix"},
        {"--prefix missing", "--prefix", nothing, Refused, " does not exist"},
        {"--prefix without system.reg", "--prefix", notAPrefix, Refused, " holds no system.reg: it is no Wine prefix"},
        {"WINEPREFIX a prefix", "WINEPREFIX", smallPrefix, Listed, nullptr},
        {"--prefix a prefix", "--prefix", smallPrefix, Listed, nullptr},
        {"WINEPREFIX a Windows installation", "WINEPREFIX", windows, Listed, nullptr},
        {"--prefix a Windows installation", "--prefix", windows, Listed, nullptr},
        {"PELLOMARCH_ROOT missing", "PELLOMARCH_ROOT", nothing, Made, nullptr},
        {"the data folder missing", nullptr, nothing, Made, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from nothing, so that neither a lock nor a machine made by the one
        // before can hide a new file.
        fs::remove_all(world);
        fs::create_directories(world / "home");
        // Without a variable the program falls back on the default data folder below HOME, as
        // XDG_DATA_HOME is unset as well.
        const fs::path folder = c.variable ? roots / c.name : world / "home/.local/share/pellomarch";
        c.make(folder);
        // These are arguments in the manner of env(1): "-u NAME" unsets a variable inherited from
        // whoever runs the tests. The unsetting comes first, so that the assignment appended below
        // for the variable under test still takes effect.
        std::vector<std::string> env = { "-u", "WINEPREFIX", "-u", "PELLOMARCH_ROOT", "-u", "XDG_DATA_HOME",
                                         "XDG_STATE_HOME=" + (world / "state").string(), "HOME=" + (world / "home").string() };
        std::vector<std::string> place;
        if (c.variable && std::string(c.variable) == "--prefix")
            place = { "--prefix", folder.string() };
        else if (c.variable)
            env.push_back(std::string(c.variable) + "=" + folder.string());
        // Taken after the root is prepared and before the first command, so the preparation itself
        // does not count as a change.
        const auto before = compared(c, folder);
        auto command = [&](std::vector<std::string> arguments) {
            // `place` is empty unless the root is named by --prefix; the insertion then adds
            // nothing and the environment decides.
            arguments.insert(arguments.begin() + 1, place.begin(), place.end());
            return runCli(arguments, env, m_folder.path());
        };

        CliResult listed = command({ "list", "--csv" });
        if (c.outcome == Refused) {
            EXPECT_EQ(listed.exitCode, 1);
            // The option's message starts with the bare path and the one for a variable with "The
            // folder ", told apart by the leading dash of "--prefix". For WINEPREFIX it reads "The
            // folder", the path, "that WINEPREFIX names does not exist".
            const std::string message = "pellomarch-cli: " + std::string(c.variable[0] == '-' ? "" : "The folder ")
                + folder.string() + c.reason + "\n";
            EXPECT_EQ(listed.err, message);
            EXPECT_EQ(listed.out, "");
            // A changing command and undo must refuse in the same words. The comparison at the end
            // comes after them, so it also covers what they might have created.
            CliResult added = command({ "add", "hklm-run", "Agent", "notepad.exe" });
            EXPECT_EQ(added.exitCode, 1);
            EXPECT_EQ(added.err, message);
            CliResult undone = command({ "undo" });
            EXPECT_EQ(undone.exitCode, 1);
            EXPECT_EQ(undone.err, message);
        } else {
            EXPECT_EQ(listed.exitCode, 0) << listed.err;
            EXPECT_EQ(listed.err, "");
        }
        if (c.outcome == Made)
            EXPECT_TRUE(fs::is_regular_file(folder / "system.reg"));
        else
            EXPECT_EQ(compared(c, folder), before);
    }
}

// ---------------------------------------------------------------------------------------------
// Output formats and names

// Odd names as a registry value and as a link file can hold them.
const std::vector<std::string> OddValueNames = {
    "Plain.Agent", "with space", "quote\"d", "apos'trophe", "new\nline", "tab\there", "comma,semi;",
    "back\\slash", "sl/ash/es", "\xc3\xbc" "n\xc3\xaf" "c\xc3\xb8" "d\xc3\xa9", " lead", "dollar$`x`", "ctl\x01" "char", "percent%41",
};
// These are file names, so they hold no slash, and each has its extension already: add then keeps
// the name as given, where a plain "Agent" becomes "Agent.lnk".
const std::vector<std::string> OddFileNames = { "My Link.lnk", "apos'trophe.lnk", "d\xc3\xa9j\xc3\xa0.lnk", "semi;colon$.lnk" };

// Each entry name that the JSON and the CSV give, hex-encoded, as Python reads them; and
// whether each form is valid.
const char FormatsCheck[] = R"(
import csv, io, json, sys
data = json.load(open(sys.argv[1], encoding="utf-8"))
keys = ["prefix", "location", "name", "command", "type", "runs", "enabled", "target", "target_exists", "prefix_name", "source"]
assert all(list(row.keys()) == keys for row in data), "JSON keys"
raw = open(sys.argv[2], "rb").read()
assert raw.endswith(b"\r\n"), "CSV line end"
rows = list(csv.reader(io.StringIO(raw.decode("utf-8"), newline="")))
assert rows[0] == keys, "CSV header"
assert len(rows) == len(data) + 1, "CSV rows"
for row, obj in zip(rows[1:], data):
    expected = [str(obj[k]).lower() if isinstance(obj[k], bool) else obj[k] for k in keys]
    assert row == expected, (row, expected)
for obj in data:
    print(obj["location"] + "/" + obj["name"].encode("utf-8").hex())
)";

TEST_F(CliTest, OddNamesRoundTripThroughEveryFormat)
{
    for (const std::string& name : OddValueNames)
        ASSERT_EQ(on("add", { "hklm-run", name, "C:\\windows\\system32\\notepad.exe /a" }).exitCode, 0) << name;
    for (const std::string& name : OddFileNames)
        ASSERT_EQ(on("add", { "user-startup", name, "notepad.exe x.txt" }).exitCode, 0) << name;

    // The output goes straight to a file through the shell, so that Python later sees the
    // program's exact bytes, line ends included.
    ASSERT_EQ(on("list", { "--json" }, " >" + shellQuoted(m_folder / "list.json")).exitCode, 0);
    ASSERT_EQ(on("list", { "--csv" }, " >" + shellQuoted(m_folder / "list.csv")).exitCode, 0);
    // A first check with Python's stock tool for plain validity, separate from the script's
    // stricter look at the keys and their order.
    auto valid = testing_support::runShell("python3 -m json.tool " + shellQuoted(m_folder / "list.json") + " >/dev/null");
    EXPECT_EQ(valid.status, 0) << valid.text;
    std::string script = (m_folder / "check.py").string();
    writeFile(script, FormatsCheck);
    auto checked = testing_support::runShell("python3 " + shellQuoted(script) + " " + shellQuoted(m_folder / "list.json") + " "
                                             + shellQuoted(m_folder / "list.csv"));
    ASSERT_EQ(checked.status, 0) << checked.text;

    // Sets of whole entries are compared, so a row too many fails as well as a missing one. The
    // names are hex-encoded because one of them holds a newline and would otherwise break the
    // reading line by line.
    std::set<std::string> expected, fromJson;
    for (const std::string& name : OddValueNames)
        expected.insert("hklm-run/" + hexOf(name));
    for (const std::string& name : OddFileNames)
        expected.insert("user-startup/" + hexOf(name));
    std::istringstream lines(checked.text);
    for (std::string line; std::getline(lines, line);)
        fromJson.insert(line);
    EXPECT_EQ(fromJson, expected);

    // The table's ENTRY cell, given to the shell as it stands, is the entry's LOCATION/NAME.
    CliResult table = on("list");
    ASSERT_EQ(table.exitCode, 0);
    std::set<std::string> fromTable;
    std::istringstream rows(table.out);
    std::string row;
    std::getline(rows, row); // header
    for (; std::getline(rows, row);) {
        // The cell ends at the first pair of blanks, the gap between columns. This works because
        // no name in the lists has two blanks in a row.
        std::string cell = row.substr(0, row.find("  "));
        // bash parses the cell as it would a pasted argument and prints the first word it gets. A
        // name such as dollar$`x` comes back intact only if the program quoted it, since the shell
        // would expand it otherwise.
        auto word = testing_support::runShell("bash -c 'eval \"set -- $1\"; printf %s \"$1\"' _ " + shellQuoted(cell));
        // Split at the first slash alone, because a value's name may hold more of them:
        // "hklm-run/sl/ash/es" gives the location "hklm-run/" and the name "sl/ash/es".
        fromTable.insert(word.text.substr(0, word.text.find('/') + 1) + hexOf(word.text.substr(word.text.find('/') + 1)));
    }
    EXPECT_EQ(fromTable, expected);

    // And every one of them names its entry for the commands.
    for (const std::string& name : OddValueNames) {
        SCOPED_TRACE(name);
        EXPECT_EQ(on("disable", { "hklm-run/" + name }).exitCode, 0);
        // The value is looked up under its exact name in the key for disabled entries, so a name
        // changed by quoting or by the conversion to UTF-16 would be missed here.
        EXPECT_TRUE(hive("system.reg").value(u"Software\\Pellomarch\\Disabled\\hklm-run", machine::registry_text::toUtf16(name)));
        // Remove is given an entry that has just been disabled, so it has to look among the kept
        // values and not just in the live key.
        EXPECT_EQ(on("remove", { "hklm-run/" + name }).exitCode, 0);
    }
    for (const std::string& name : OddFileNames)
        EXPECT_EQ(on("disable", { "user-startup/" + name }).exitCode, 0) << name;
    CliResult after = on("list", { "--csv" });
    // The header and one line for each link file, 1 + 4 = 5. The registry values have all been
    // removed by now.
    EXPECT_EQ(std::count(after.out.begin(), after.out.end(), '\n'), 1 + static_cast<long>(OddFileNames.size()));
    // In a row the enabled field stands directly before the target, so ",true,C:" would be an
    // enabled entry whose target is on the C: drive.
    EXPECT_EQ(after.out.find(",true,C:"), std::string::npos) << "every entry left is disabled";
}

TEST_F(CliTest, RowsTellTypeRunsTargetAndWhetherItExists)
{
    // The hive text is written by hand because add has no way to choose a type, and these rows
    // need an expandable string and a number as well.
    makeSmallPrefix(m_folder / "p2",
                    "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\RunServices] 1700000000\n"
                    "\"Menus\"=\"C:\\\\windows\\\\system32\\\\notepad.exe -a -r\"\n"
                    "\"Expand\"=str(2):\"%SystemRoot%\\\\system32\\\\notepad.exe\"\n\n"
                    "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Policies\\\\Explorer\\\\Run] 1700000000\n"
                    "\"Bare\"=\"notepad /x\"\n\"Gone\"=\"C:\\\\Program Files\\\\Gone Vendor\\\\gone.exe /quiet\"\n"
                    "\"Number\"=dword:0000002a\n\n");
    fs::create_directories(m_folder / "p2/drive_c/Program Files/Vendor");
    // Gives the unquoted command "C:\Program Files\Vendor\Tool -x" something to be found as: the
    // target has to be worked out despite the blank in the path and without the extension.
    writeFile(m_folder / "p2/drive_c/Program Files/Vendor/Tool.exe", "MZ");
    CliResult added = runCli({ "add", "--prefix", (m_folder / "p2").string(), "hkcu-run", "Spaced",
                               "C:\\Program Files\\Vendor\\Tool -x" }, environment(), m_folder.path());
    ASSERT_EQ(added.exitCode, 0) << added.err;
    CliResult csv = runCli({ "list", "--csv", "--prefix", (m_folder / "p2").string() }, environment(), m_folder.path());
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    const std::string p = (m_folder / "p2").string();
    // The fields follow the CSV header. The command stays as stored while the target is resolved:
    // %SystemRoot% becomes C:\windows, a bare "notepad" is found in system32, and a missing file
    // still has a target but "false" behind it. The dword 2a is shown as 42 and names no file. In
    // the RunServices key the plain string runs at session start, the expandable one never.
    for (const std::string& row : {
             p + ",hkcu-run,Spaced,C:\\Program Files\\Vendor\\Tool -x,REG_SZ,wineboot,true,C:\\Program Files\\Vendor\\Tool.exe,true",
             p + ",hklm-runservices,Menus,C:\\windows\\system32\\notepad.exe -a -r,REG_SZ,session-start,true,C:\\windows\\system32\\notepad.exe,true",
             p + ",hklm-runservices,Expand,%SystemRoot%\\system32\\notepad.exe,REG_EXPAND_SZ,never,true,C:\\windows\\system32\\notepad.exe,true",
             p + ",hklm-policies-run,Bare,notepad /x,REG_SZ,never,true,C:\\windows\\system32\\notepad.exe,true",
             p + ",hklm-policies-run,Gone,C:\\Program Files\\Gone Vendor\\gone.exe /quiet,REG_SZ,never,true,C:\\Program Files\\Gone Vendor\\gone.exe,false",
             p + ",hklm-policies-run,Number,42,REG_DWORD,never,true,42,false",
         })
        // Named by its folder: no launcher keeps it.
        EXPECT_NE(csv.out.find(row + ",p2,\r\n"), std::string::npos) << row << "\n" << csv.out;
}

// On a terminal the table fits its width, the long cells cut; through a pipe, or with --wide, every
// cell is whole. The entry itself is never cut, so that it can be pasted as an argument.
TEST_F(CliTest, TheTableFitsTheTerminalAndAPipeOrWideGetsWholeCells)
{
    if (!testing_support::installed("script"))
        GTEST_SKIP() << "script (util-linux) is not installed";
    // The run of 120 letters alone is wider than the 72 columns set below, so this cell has to be
    // cut on the terminal.
    const std::string longPath = "C:\\Program Files\\" + std::string(120, 'v') + "\\tool.exe";
    ASSERT_EQ(on("add", { "hklm-run", "A Long One", longPath + " --flag" }).exitCode, 0);
    // `script` runs the command on a pseudo-terminal, and stty gives that a known width first. The
    // program's words are quoted once for the shell inside and the whole command once more for the
    // shell that starts `script`.
    auto onTerminal = [&](const std::string& options) {
        std::string command = "stty cols 72 rows 40; env";
        for (const std::string& word : environment())
            command += " " + shellQuoted(word);
        command += " " + shellQuoted(std::string(PELLOMARCH_CLI)) + " list " + options + " --prefix " + shellQuoted(prefix().string());
        std::string text = testing_support::runShell("script -qec " + shellQuoted(command) + " /dev/null </dev/null").text;
        // The terminal turns each newline into a carriage return and a newline; the extra
        // character would count as a column.
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    };
    // Counts characters and not bytes by passing over the UTF-8 continuation bytes, those of the
    // form 10xxxxxx. The ellipsis is the three bytes e2 80 a6 and counts once.
    auto columns = [](std::string_view line) {
        return std::count_if(line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    };

    const std::string fitted = onTerminal("");
    // The entry is in quotes because of its blanks, and it is there in full although the row had
    // to be shortened.
    ASSERT_NE(fitted.find("'hklm-run/A Long One'"), std::string::npos) << fitted;
    EXPECT_NE(fitted.find("\u2026"), std::string::npos) << fitted;
    EXPECT_EQ(fitted.find(std::string(120, 'v')), std::string::npos) << fitted;
    std::istringstream lines(fitted);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(columns(line), 72) << line;

    // The first is on the same 72 columns with --wide, the second goes through a pipe; neither may
    // hold the ellipsis that marks a cut cell.
    for (const std::string& whole : { onTerminal("--wide"), on("list").out }) {
        EXPECT_NE(whole.find(longPath + " --flag"), std::string::npos) << whole;
        EXPECT_EQ(whole.find("\u2026"), std::string::npos) << whole;
    }
}

// ---------------------------------------------------------------------------------------------
// Disable and enable

TEST_F(CliTest, DisableAndEnableKeepARegistryValueByteForByte)
{
    // Values that a pass through a text string would damage: "Odd" has three bytes, which is no
    // whole number of UTF-16 units, "Multi" holds zeros between its parts, and two others are no
    // strings at all.
    makeSmallPrefix(m_folder / "p3",
                    "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n"
                    "\"Odd\"=hex(1):41,00,42\n\"Expand\"=str(2):\"%ProgramFiles%\\\\a.exe\"\n\"Bin\"=hex:01,02,03\n"
                    "\"Num\"=dword:0000002a\n\"Multi\"=str(7):\"a\\0b\\0\"\n\"Surrogate\"=hex(1):3d,d8,00,de,00,00\n\n"
                    "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n"
                    "\"Old\"=\"C:\\\\old.exe\"\n\n");
    const std::string p = (m_folder / "p3").string();
    // Reads the file again at each call. The optional is dereferenced without a check, as a file
    // that doesn't parse has already failed the test's purpose.
    auto parse = [&] { return *machine::RegistryFile::parse(readFile(m_folder / "p3/system.reg")); };
    const machine::RegistryFile before = parse();
    const std::u16string kept = u"Software\\Pellomarch\\Disabled\\hklm-run";
    for (const char16_t* name : { u"Odd", u"Expand", u"Bin", u"Num", u"Multi", u"Surrogate" }) {
        std::string utf8 = machine::registry_text::toUtf8(name);
        SCOPED_TRACE(utf8);
        // Taken from the state before the first command, so damage done in an earlier round can't
        // become the new yardstick.
        const machine::RegistryValue original = *before.value(RunKey, name);
        ASSERT_EQ(runCli({ "disable", "--prefix", p, "hklm-run/" + utf8 }, environment(), m_folder.path()).exitCode, 0);
        machine::RegistryFile disabled = parse();
        EXPECT_FALSE(disabled.value(RunKey, name));
        ASSERT_TRUE(disabled.value(kept, name));
        EXPECT_EQ(disabled.value(kept, name)->type, original.type);
        EXPECT_EQ(disabled.value(kept, name)->data, original.data);
        CliResult listed = runCli({ "list", "--csv", "--prefix", p }, environment(), m_folder.path());
        EXPECT_NE(listed.out.find(",hklm-run," + utf8 + ","), std::string::npos);
        // Enough without the name, since each value is enabled again before the next is disabled:
        // no other row can be a disabled one.
        EXPECT_NE(listed.out.find(",never,false,"), std::string::npos);

        ASSERT_EQ(runCli({ "enable", "--prefix", p, "hklm-run/" + utf8 }, environment(), m_folder.path()).exitCode, 0);
        machine::RegistryFile enabled = parse();
        ASSERT_TRUE(enabled.value(RunKey, name));
        EXPECT_EQ(enabled.value(RunKey, name)->type, original.type);
        EXPECT_EQ(enabled.value(RunKey, name)->data, original.data);
        // The value is moved back and not copied, so the kept one must be gone.
        EXPECT_FALSE(enabled.value(kept, name));
    }
    // The 32-bit view's key is a location of its own.
    ASSERT_EQ(runCli({ "disable", "--prefix", p, "hklm-run-wow64/Old" }, environment(), m_folder.path()).exitCode, 0);
    EXPECT_TRUE(parse().value(u"Software\\Pellomarch\\Disabled\\hklm-run-wow64", u"Old"));
    // Disabling twice is a failure with a reason, not a silent success, and the kept value from
    // the first time is not at risk of being replaced.
    CliResult again = runCli({ "disable", "--prefix", p, "hklm-run-wow64/Old" }, environment(), m_folder.path());
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("disabled already"), std::string::npos) << again.err;
}

// As Wine writes them: each key stamped, on its header line and on a #time line.
TEST_F(CliTest, DisableThenEnableLeavesTheRegistryFilesByteForByte)
{
    const std::string run = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n#time=1da1b2c3d4e5f60\n"
                            "\"A\"=\"C:\\\\a.exe\"\n\"B\"=\"C:\\\\b.exe\"\n\"C\"=\"C:\\\\c.exe\"\n";
    // A list of whole command lines run in turn, after which both hive files must be as they were.
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> commands;
    };
    // The cases differ in what has to be remembered. When A and then B are disabled by separate
    // commands, the second one sees a key that A has already left, yet enabling in either order
    // must restore A, B, C and the key's first time.
    for (const Case& c : std::vector<Case>{
             { "one in the middle", { { "disable", "hklm-run/B" }, { "enable", "hklm-run/B" } } },
             { "several in one command", { { "disable", "hklm-run/C", "hklm-run/A", "hkcu-run/B" }, { "enable", "hkcu-run/B", "hklm-run/A", "hklm-run/C" } } },
             { "one after another, back in turn", { { "disable", "hklm-run/A" }, { "disable", "hklm-run/B" }, { "enable", "hklm-run/B" }, { "enable", "hklm-run/A" } } },
             { "one after another, back together", { { "disable", "hklm-run/A" }, { "disable", "hklm-run/B" }, { "enable", "hklm-run/A", "hklm-run/B" } } },
             { "taken back by undo", { { "disable", "hklm-run/B", "hkcu-run/A" }, { "undo" } } } }) {
        SCOPED_TRACE(c.name);
        const fs::path folder = m_folder / "bytes";
        fs::remove_all(folder);
        // The same key goes into both hives, so one command can change system.reg and user.reg
        // together.
        makeSmallPrefix(folder, "\n" + run, "\n" + run);
        const std::string system = readFile(folder / "system.reg"), user = readFile(folder / "user.reg");
        for (std::vector<std::string> command : c.commands) {
            // Works on a copy of the command, taken by the loop, because the prefix has to be put
            // in behind the command's name.
            command.insert(command.begin() + 1, { "--prefix", folder.string() });
            CliResult done = runCli(command, environment(), m_folder.path());
            ASSERT_EQ(done.exitCode, 0) << command[0] << ": " << done.err;
        }
        // Comparing whole files covers the order of the values, both forms of the time stamp and
        // the key for disabled values, which must not be left behind empty.
        EXPECT_EQ(readFile(folder / "system.reg"), system);
        EXPECT_EQ(readFile(folder / "user.reg"), user);
    }
}

// A key another program changed meanwhile keeps a time newer than that change: the value goes
// back to its place, but the key's old time does not come back with it.
TEST_F(CliTest, EnableAfterAnotherProgramChangedTheKeyGivesItANewTime)
{
    makeSmallPrefix(prefix(), "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n#time=1da1b2c3d4e5f60\n"
                              "\"A\"=\"C:\\\\a.exe\"\n\"B\"=\"C:\\\\b.exe\"\n");
    ASSERT_EQ(on("disable", { "hklm-run/A" }).exitCode, 0);
    auto file = [&] { return *machine::RegistryFile::parse(readFile(prefix() / "system.reg")); };
    machine::RegistryFile changed = file();
    // Plays the other program: a third value is added and the key is stamped with the present
    // time. The data is one UTF-16 character and its terminating zero.
    ASSERT_TRUE(changed.setValue(RunKey, { u"Other", 1, { 'x', 0, 0, 0 } }, machine::RegistryTime::now()));
    writeFile(prefix() / "system.reg", changed.serialize());

    ASSERT_EQ(on("enable", { "hklm-run/A" }).exitCode, 0);
    const machine::RegistryFile enabled = file();
    std::vector<std::u16string> names;
    for (const machine::RegistryValue& value : enabled.values(RunKey))
        names.push_back(value.name);
    // A returns to its place ahead of B, and the other program's value stays behind them.
    // Appending A would give B, Other, A.
    EXPECT_EQ(names, (std::vector<std::u16string>{ u"A", u"B", u"Other" }));
    // 1700000000 is the time from the file's first state. Getting it back would tell a reader of
    // the key that nothing had changed since.
    EXPECT_GT(enabled.info(enabled.key(RunKey)).written.unixSeconds, 1700000000);
}

TEST_F(CliTest, DisableAndEnableKeepALinkFileByteForByte)
{
    const std::string bytes = readFile(fs::path(PELLOMARCH_TEST_DATA) / "../machine/shelllink-wine.lnk");
    // Guards the comparisons below: with an empty or cut test file they could hold without showing
    // anything.
    ASSERT_GT(bytes.size(), 76u);
    const fs::path live = prefix() / UserStartupHost / "Wine made.lnk";
    // Disabled links are moved to a folder of the prefix outside drive_c, sorted by location, so
    // Wine no longer finds them in the StartUp folder.
    const fs::path kept = prefix() / "pellomarch-disabled/user-startup/Wine made.lnk";
    writeFile(live, bytes);

    ASSERT_EQ(on("disable", { "user-startup/Wine made.lnk" }).exitCode, 0);
    EXPECT_FALSE(fs::exists(live));
    EXPECT_EQ(readFile(kept), bytes);
    CliResult listed = on("list", { "--csv" });
    EXPECT_NE(listed.out.find(",user-startup,Wine made.lnk,"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(",lnk,never,false,"), std::string::npos) << listed.out;

    ASSERT_EQ(on("enable", { "user-startup/wine MADE.lnk" }).exitCode, 0) << "names match without regard to case";
    // The file is back under its first spelling, "Wine made.lnk", and not under the one typed in
    // the command.
    EXPECT_EQ(readFile(live), bytes);
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_NE(on("list", { "--csv" }).out.find(",lnk,wineboot,true,"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Undo

TEST_F(CliTest, UndoTakesBackAWindowRemoveOfAValueAndOfALink)
{
    // The data ends in a single ff behind the terminating zeros. A string read up to its
    // terminator would lose that byte, so the undo has to keep the raw data.
    makeSmallPrefix(prefix(), "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n"
                              "\"Backup.Agent\"=hex(1):43,00,3a,00,5c,00,62,00,2e,00,65,00,78,00,65,00,00,00,ff\n\n");
    const std::string link = readFile(fs::path(PELLOMARCH_TEST_DATA) / "../machine/shelllink-wine.lnk");
    writeFile(prefix() / UserStartupHost / "Backup.Agent.lnk", link);
    // Copied out before the removal, since nothing in the hive could serve for comparison
    // afterwards.
    const machine::RegistryValue original = *hive("system.reg").value(RunKey, u"Backup.Agent");
    {
        // What the window's Remove calls.
        testing_support::ScopedEnv root("PELLOMARCH_ROOT", prefix().string());
        // `this->` is needed because the variable being declared is also named `state` and hides
        // the fixture's method within its own initializer.
        testing_support::ScopedEnv state("XDG_STATE_HOME", this->state().string());
        // Called once the variables are set and before the first registry call, so that the calls
        // below work on this test's prefix.
        machine::MachineRoot::reset();
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        ASSERT_EQ(RegDeleteValueA(key, "Backup.Agent"), ERROR_SUCCESS);
        RegCloseKey(key);
        ASSERT_TRUE(DeleteFileA((std::string(UserStartup) + "\\Backup.Agent.lnk").c_str()));
        machine::MachineRoot::reset();
    }
    ASSERT_FALSE(hive("system.reg").value(RunKey, u"Backup.Agent"));
    // Written with `struct` because stat is also the name of the function called on the next line.
    struct stat info {};
    ASSERT_EQ(::stat((state() / "pellomarch/journal").c_str(), &info), 0);
    // The mask keeps the permission bits, and 0600 means that the owner alone may read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the journal may hold command lines";

    CliResult first = on("undo");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // The link was deleted after the value, so the first undo brings it back and the value has to
    // wait for the second.
    EXPECT_EQ(readFile(prefix() / UserStartupHost / "Backup.Agent.lnk"), link);
    CliResult second = on("undo");
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const machine::RegistryFile restored = hive("system.reg");
    const std::optional<machine::RegistryValue> back = restored.value(RunKey, u"Backup.Agent");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type, original.type);
    EXPECT_EQ(back->data, original.data);
    // Both changes are used up now; an undo that recorded itself as a change to take back would
    // succeed here.
    EXPECT_EQ(on("undo").exitCode, 1) << "each change is taken back once";
}

TEST_F(CliTest, UndoTakesBackTheCommandsOwnChangesNewestFirst)
{
    // Four changes in a fixed order, of both kinds of entry. The undos below walk through them
    // from the last to the first.
    ASSERT_EQ(on("add", { "hklm-run", "Agent", "notepad.exe" }).exitCode, 0);
    ASSERT_EQ(on("add", { "user-startup", "Agent", "notepad.exe" }).exitCode, 0);
    ASSERT_EQ(on("disable", { "hklm-run/Agent" }).exitCode, 0);
    ASSERT_EQ(on("remove", { "user-startup/Agent.lnk" }).exitCode, 0);
    const std::string other = (m_folder / "other").string();
    makeSmallPrefix(other);
    // The most recent change of all, but made to another prefix. An undo that took simply the
    // newest one would remove this entry.
    ASSERT_EQ(run({ "add", "--prefix", other, "hklm-run", "Elsewhere", "notepad.exe" }).exitCode, 0);

    auto csv = [&] { return on("list", { "--csv" }).out; };
    EXPECT_EQ(on("undo").exitCode, 0); // the remove; the other prefix's add is not this one's
    EXPECT_NE(csv().find(",user-startup,Agent.lnk,"), std::string::npos);
    EXPECT_EQ(on("undo").exitCode, 0); // the disable
    EXPECT_NE(csv().find(",hklm-run,Agent,notepad.exe,REG_SZ,wineboot,true,"), std::string::npos);
    EXPECT_EQ(on("undo").exitCode, 0); // the link's add
    EXPECT_EQ(csv().find(",user-startup,"), std::string::npos);
    EXPECT_EQ(on("undo").exitCode, 0); // the value's add
    EXPECT_EQ(csv().find(",hklm-run,"), std::string::npos);
    // The journal still has the other prefix's add, and the status of 1 shows that it is not
    // offered here.
    EXPECT_EQ(on("undo").exitCode, 1);
    EXPECT_NE(run({ "list", "--csv", "--prefix", other }).out.find(",Elsewhere,"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// A running Wine server

// Holds the write lock that a Wine server of `prefix` holds, from a child process, as long as it lives.
class FakeServer {
public:
    explicit FakeServer(const fs::path& prefix)
    {
        // The process number keeps test programs that run at the same time from sharing a folder.
        m_folder = "/tmp/pellomarch-cli-test-" + std::to_string(::getpid());
        // The file in the prefix gives just the folder's name, without /tmp, and this is how the
        // program under test is led to the lock.
        writeFile(prefix / "wineserver", m_folder.filename().string() + "\n");
        struct stat info {};
        ::stat(prefix.c_str(), &info);
        char leaf[64];
        // Wine names a server's folder after the device and inode of its prefix, both in
        // hexadecimal: device 0x801 and inode 0x1f give "server-801-1f". The numbers must come
        // from the prefix folder itself, or the lock would belong to no prefix.
        std::snprintf(leaf, sizeof leaf, "server-%llx-%llx", static_cast<unsigned long long>(info.st_dev),
                      static_cast<unsigned long long>(info.st_ino));
        fs::path lock = m_folder / leaf / "lock";
        writeFile(lock);
        // The pipe makes the constructor wait until the lock is held. Without it a test could run
        // its first command before the child got that far.
        int ready[2];
        if (::pipe(ready) != 0)
            throw std::runtime_error("pipe");
        m_child = ::fork();
        // The child takes the lock itself, as a lock of this kind belongs to a process and is not
        // passed on by fork.
        if (m_child == 0) {
            int fd = ::open(lock.c_str(), O_RDWR);
            // Start and length stay zero, and a length of zero reaches to the end of the file
            // however long it is, so the empty lock file is covered too.
            struct flock hold {};
            hold.l_type = F_WRLCK;
            hold.l_whence = SEEK_SET;
            ::fcntl(fd, F_SETLKW, &hold);
            // Sent after the lock call has returned; the byte's value means nothing, its arrival
            // does.
            char c = 'x';
            (void)::write(ready[1], &c, 1);
            ::pause();
            ::_exit(0);
        }
        // Blocks until the child's byte arrives, so the object is not complete before the lock is
        // in place.
        char c;
        (void)::read(ready[0], &c, 1);
        ::close(ready[0]);
        ::close(ready[1]);
    }
    // The child sleeps until it gets a signal, so it has to be killed. Its end releases the lock,
    // and waiting for it makes sure of that before the folder is removed.
    ~FakeServer()
    {
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

private:
    fs::path m_folder;
    // The process that holds the lock; its life is the life of the pretended server.
    pid_t m_child = -1;
};

TEST_F(CliTest, WhileAWineServerRunsChangesFailClearlyAndNothingIsWritten)
{
    // Done before the server appears. It gives disable and remove an entry to act on and undo a
    // change to take back, so each refusal below is due to the server.
    ASSERT_EQ(on("add", { "hklm-run", "Agent", "notepad.exe" }).exitCode, 0);
    const std::string before = readFile(prefix() / "system.reg");
    FakeServer server(prefix());
    for (const auto& arguments : std::vector<std::vector<std::string>> {
             { "disable", "hklm-run/Agent" }, { "remove", "hklm-run/Agent" }, { "add", "hklm-run", "More", "notepad.exe" }, { "undo" } }) {
        SCOPED_TRACE(arguments[0]);
        std::vector<std::string> operands(arguments.begin() + 1, arguments.end());
        CliResult result = on(arguments[0], operands);
        EXPECT_EQ(result.exitCode, 1);
        // The message has to name the prefix and the command that ends the server, so that the
        // user can act on it.
        EXPECT_NE(result.err.find("a Wine server is running for " + prefix().string()), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("wineserver -k"), std::string::npos) << result.err;
    }
    EXPECT_EQ(readFile(prefix() / "system.reg"), before);
    // Reading is still allowed: the listing comes from the files and needs no lock of the
    // server's.
    CliResult listed = on("list", { "--csv" });
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_NE(listed.out.find(",hklm-run,Agent,"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Many prefixes

TEST_F(CliTest, AllFindsThePrefixesOfEveryToolAndListsTheGoodOnesWhenOneIsBroken)
{
    const fs::path home = m_folder / "home";
    const fs::path library = m_folder / "games disk/SteamLibrary";
    // The part of a tag before its dash is the launcher that the program should report, and the
    // whole tag goes into an entry's name. Several folders have a blank, to test quoting and the
    // parsing of the launchers' own files.
    std::map<std::string, fs::path> prefixes = {
        { "wine", home / ".wine" },
        { "bottles", home / ".local/share/bottles/bottles/Office" },
        { "bottles-flatpak", home / ".var/app/com.usebottles.bottles/data/bottles/bottles/Games" },
        { "lutris", m_folder / "Games/some-game" },
        { "lutris-nested", m_folder / "Games/other game" },
        { "steam", home / ".local/share/Steam/steamapps/compatdata/440/pfx" },
        { "steam-library", library / "steamapps/compatdata/1091500/pfx" },
        { "playonlinux", home / ".PlayOnLinux/wineprefix/Notepad" },
        { "WINEPREFIX", m_folder / "explicit" },
    };
    for (const auto& [tag, folder] : prefixes) {
        makeSmallPrefix(folder, "", "");
        // Gives each prefix an entry that names it, so a row in the joint listing can be traced to
        // its folder.
        ASSERT_EQ(runCli({ "add", "--prefix", folder.string(), "hkcu-run", "from-" + tag, "notepad.exe" }, environment(), m_folder.path()).exitCode, 0);
    }
    // Not prefixes: a bottle without system.reg, a Lutris game without a prefix.
    fs::create_directories(home / ".local/share/bottles/bottles/Empty/drive_c");
    // The three game files cover a bare path, a quoted path with a blank in another section, and a
    // native game that names no prefix.
    writeFile(home / ".config/lutris/games/some-game-1.yml",
              "game:\n  exe: /x/game.exe\n  prefix: " + (m_folder / "Games/some-game").string() + "\nwine:\n  version: lutris-7\n");
    writeFile(home / ".config/lutris/games/other-game-2.yml",
              "game:\n  exe: x.exe\nwine:\n  prefix: '" + (m_folder / "Games/other game").string() + "'\n");
    writeFile(home / ".config/lutris/games/native-3.yml", "game:\n  exe: /usr/bin/true\n");
    // Names two library folders, Steam's own and one on another disk with a blank in its path; the
    // second can be found through this file alone.
    writeFile(home / ".local/share/Steam/steamapps/libraryfolders.vdf",
              "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + (home / ".local/share/Steam").string()
                  + "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + library.string() + "\"\n\t\t\"apps\"\n\t\t{\n\t\t}\n\t}\n}\n");
    fs::create_directories(home / ".steam");
    fs::create_directory_symlink(home / ".local/share/Steam", home / ".steam/steam"); // the same, named twice

    std::vector<std::string> env = environment();
    env.erase(env.begin(), env.begin() + 2);
    env.push_back("WINEPREFIX=" + (m_folder / "explicit").string());
    CliResult found = runCli({ "prefixes" }, env, m_folder.path());
    ASSERT_EQ(found.exitCode, 0) << found.err;
    // Each line: the folder as the shell needs it quoted (here for a blank), then its launcher.
    std::set<std::string> lines, expected;
    std::istringstream text(found.out);
    // Keeps the first two fields by cutting at the second tab. A line with no second tab is kept
    // whole, because npos as a length means the rest of the text.
    for (std::string line; std::getline(text, line);)
        lines.insert(line.substr(0, line.find('\t', line.find('\t') + 1)));
    for (const auto& [tag, folder] : prefixes) {
        // The same folder can be reached by several paths, so the resolved one is expected, as the
        // program prints it.
        std::string path = fs::canonical(folder).string();
        std::string quoted = path.find(' ') == std::string::npos ? path : "'" + path + "'";
        // "bottles-flatpak" becomes "bottles" and "lutris-nested" becomes "lutris"; a tag without
        // a dash stays whole. The Empty bottle is not in this set, so listing it would fail the
        // comparison.
        expected.insert(quoted + "\t" + tag.substr(0, tag.find('-')));
    }
    EXPECT_EQ(lines, expected) << found.out;

    // Damages one prefix after the search was checked: it still has a system.reg and is found, but
    // it can't be read.
    writeFile(home / ".local/share/bottles/bottles/Office/system.reg", "not a registry\n");
    CliResult listed = runCli({ "list", "--all", "--csv" }, env, m_folder.path());
    // The status tells of the broken prefix although the other rows are printed, so a script can't
    // take the list for complete.
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_NE(listed.err.find(fs::canonical(home / ".local/share/bottles/bottles/Office").string() + ": "), std::string::npos) << listed.err;
    EXPECT_EQ(std::count(listed.err.begin(), listed.err.end(), '\n'), 1) << listed.err;
    for (const auto& [tag, folder] : prefixes) {
        // Searched with the folder in front, so an entry listed under another prefix does not
        // count.
        std::size_t row = listed.out.find(fs::canonical(folder).string() + ",hkcu-run,from-" + tag + ",");
        if (tag == "bottles")
            EXPECT_EQ(row, std::string::npos);
        else
            EXPECT_NE(row, std::string::npos) << tag;
    }
    CliResult table = runCli({ "list", "--all" }, env, m_folder.path());
    // The header's first word tells that the extra column is there and comes first.
    EXPECT_EQ(table.out.rfind("PREFIX", 0), 0u) << "with many prefixes the table names each row's";
}

// ---------------------------------------------------------------------------------------------

TEST(CliProgram, LinksNoQt)
{
    auto libraries = testing_support::runShell(std::string("ldd ") + shellQuoted(std::string(PELLOMARCH_CLI)));
    ASSERT_EQ(libraries.status, 0) << libraries.text;
    // Shows that ldd really gave a list of libraries; without this an output of another kind would
    // pass the search below just by not naming Qt.
    EXPECT_NE(libraries.text.find("libc.so"), std::string::npos) << libraries.text;
    std::string lower = libraries.text;
    // Lowercased so that one search finds "Qt" and "qt" alike. The cast to unsigned char is
    // required, since tolower is undefined for negative values.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower.find("qt"), std::string::npos) << libraries.text;
}

} // namespace
