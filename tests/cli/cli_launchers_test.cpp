// `prefixes` and `list --all` on a home folder as the launchers leave it: their files as they
// write them (data/launchers/home, made by their own serializers), and a home that holds things
// no launcher writes at those names.

#include "CliRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <sys/stat.h>

namespace {

using namespace cli_testing;
using testing_support::readFile;
using testing_support::writeFile;

// The home folder the launchers' files were written for.
const std::string WrittenHome = "/home/deck";

class Launchers : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(home()); }

    fs::path home() const { return m_folder / "home"; }

    // data/launchers/home below this test's home, each file's paths moved to it.
    void copyLauncherFiles() const
    {
        const fs::path from = fs::path(PELLOMARCH_TEST_DATA) / "data/launchers/home";
        for (const auto& item : fs::recursive_directory_iterator(from)) {
            if (!item.is_regular_file())
                continue;
            std::string text = readFile(item.path());
            for (std::size_t at = text.find(WrittenHome); at != std::string::npos; at = text.find(WrittenHome, at + 1))
                text.replace(at, WrittenHome.size(), home().string());
            writeFile(home() / fs::relative(item.path(), from), text);
        }
    }

    CliResult run(const std::vector<std::string>& arguments, std::vector<std::string> environment = {}) const
    {
        std::vector<std::string> words { "-u", "WINEPREFIX", "-u", "PELLOMARCH_ROOT", "HOME=" + home().string(),
                                         "XDG_STATE_HOME=" + (m_folder / "state").string() };
        words.insert(words.end(), environment.begin(), environment.end());
        // A look that waits on a FIFO would hang the suite: it is cut off, and then fails.
        words.insert(words.end(), { "timeout", "60" });
        return runCli(arguments, words, m_folder.path());
    }

    testing_support::TestFolder m_folder { "launchers" };
};

struct Found {
    const char* folder; // below the home folder
    const char* launcher;
    const char* name;
};

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The folder as `prefixes` prints it: these have no character but a blank that needs quoting.
std::string printedFolder(const fs::path& folder)
{
    std::string path = folder.string();
    return path.find(' ') == std::string::npos ? path : "'" + path + "'";
}

// The prefixes of data/launchers/home, in the launchers' order, each in the order its files name
// them, WINEPREFIX naming the first.
const std::vector<Found>& launcherPrefixes()
{
    static const std::vector<Found> prefixes = {
        { ".local/share/bottles/bottles/Games-Bottle", "WINEPREFIX", "Games Bottle" }, // the bottle's name all the same
        { ".wine", "wine", ".wine" },
        { ".local/share/bottles/bottles/No-Config", "bottles", "No-Config" },
        { ".var/app/com.usebottles.bottles/data/bottles/bottles/Bureau", "bottles", "Bureau de L\xc3\xa9" "a" },
        { "Games/old-game", "lutris", "Old Game" },
        { "Games/caf\xc3\xa9-stories", "lutris", "Caf\xc3\xa9 Stories" },              // "\xE9" in PyYAML's quotes
        { "Games/gog-galaxy", "lutris", "GOG Galaxy" },
        { "Games/my-tool", "lutris", "my-tool" },                                      // no name: the file's, less its time
        { "Games/Pr\xc3\xa9" "fixe Deluxe Anniversary Edition For The Windows Version/pr\xc3\xa9" "fixe wine", "lutris",
          "Pr\xc3\xa9" "fixe Deluxe" },                                                // quoted and folded
        { "Games/The Long Dark Wintermute Episode Four Redux Edition/wine prefix for windows", "lutris", "The Long Dark" }, // folded
        { "Games/battlenet", "lutris", "Battle.net" },
        { ".local/share/Steam/steamapps/compatdata/1091500/pfx", "steam", "Cyberpunk 2077" },
        { ".local/share/Steam/steamapps/compatdata/3228583970/pfx", "steam", "3228583970" }, // a shortcut: no manifest
        { "Disks/games disk/SteamLibrary/steamapps/compatdata/292030/pfx", "steam", "The Witcher 3: Wild Hunt" },
        { ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/1245620/pfx", "steam", "ELDEN RING" },
        { "Disks/second/SteamLibrary/steamapps/compatdata/1145360/pfx", "steam", "Hades" },
        { ".PlayOnLinux/wineprefix/Office2007", "playonlinux", "Office2007" },
        { "Games/Heroic/Prefixes/default/Unreal Gold/pfx", "heroic", "Unreal Gold" },  // Proton's pfx, titled by GOG's cache
        { "Games/Heroic/Prefixes/hades-wine", "heroic", "Hades" },                      // titled by legendary's list
        { "Games/Heroic/Prefixes/blue-fire", "heroic", "Blue Fire" },                   // the Flatpak's, titled by Amazon's cache
        { "Games/Heroic/Prefixes/default/Sideloaded Tool", "heroic", "Sideloaded Tool" },
        { ".local/share/wineprefixes/notepadpp", "winetricks", "notepadpp" },
        { ".cxoffice/Office 2016", "crossover", "Office 2016" },
    };
    return prefixes;
}

TEST_F(Launchers, EachPrefixIsFoundWhereItsLauncherKeepsItAndNamedAsTheLauncherNamesIt)
{
    copyLauncherFiles();
    fs::create_directories(home() / ".steam");
    fs::create_directory_symlink(home() / ".local/share/Steam", home() / ".steam/steam"); // as Steam links it
    const std::vector<Found>& expected = launcherPrefixes();
    for (const Found& prefix : expected)
        makeSmallPrefix(home() / prefix.folder);
    // Named but not made: Heroic's prefix of a Linux game, and its Proton folder beside pfx.
    fs::create_directories(home() / "Games/Heroic/Prefixes/default/Stardew Valley");

    CliResult found = run({ "prefixes" }, { "WINEPREFIX=" + (home() / expected.front().folder).string() });
    ASSERT_EQ(found.exitCode, 0) << found.err;
    EXPECT_EQ(found.err, "");
    std::vector<std::string> lines;
    const fs::path base = fs::canonical(home());
    for (const Found& prefix : expected)
        lines.push_back(printedFolder(base / prefix.folder) + "\t" + prefix.launcher + "\t" + prefix.name);
    EXPECT_EQ(linesOf(found.out), lines) << found.out;

    // list's JSON and CSV carry the name and the launcher after the older fields.
    const fs::path cafe = home() / "Games/caf\xc3\xa9-stories";
    ASSERT_EQ(run({ "add", "--prefix", cafe.string(), "hklm-run", "Agent", "notepad.exe" }).exitCode, 0);
    CliResult json = run({ "list", "--all", "--json" });
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"name\": \"Agent\", \"command\": \"notepad.exe\", \"type\": \"REG_SZ\", \"runs\": \"wineboot\", "
                            "\"enabled\": true, \"target\": \"C:\\\\windows\\\\system32\\\\notepad.exe\", \"target_exists\": true, "
                            "\"prefix_name\": \"Caf\xc3\xa9 Stories\", \"source\": \"lutris\"}"),
              std::string::npos)
        << json.out;
    CliResult csv = run({ "list", "--csv", "--prefix", cafe.string() });
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n') + 1),
              "prefix,location,name,command,type,runs,enabled,target,target_exists,prefix_name,source\r\n");
    EXPECT_NE(csv.out.find(",Agent,notepad.exe,REG_SZ,wineboot,true,C:\\windows\\system32\\notepad.exe,true,Caf\xc3\xa9 Stories,lutris\r\n"),
              std::string::npos)
        << csv.out;
}

// `list` of one prefix names it as `prefixes` does, though it asks only what can name that folder.
TEST_F(Launchers, AListOfOnePrefixNamesItAsDiscoveryDoes)
{
    copyLauncherFiles();
    fs::create_directories(home() / ".steam");
    fs::create_directory_symlink(home() / ".local/share/Steam", home() / ".steam/steam");
    const std::string runKey = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n\"Agent\"=\"notepad.exe\"\n";
    for (const Found& prefix : launcherPrefixes())
        makeSmallPrefix(home() / prefix.folder, runKey);
    const std::string winePrefix = "WINEPREFIX=" + (home() / launcherPrefixes().front().folder).string();
    for (const Found& prefix : launcherPrefixes()) {
        CliResult listed = run({ "list", "--csv", "--prefix", (home() / prefix.folder).string() }, { winePrefix });
        ASSERT_EQ(listed.exitCode, 0) << prefix.folder << "\n" << listed.err;
        const std::string named = std::string(",") + prefix.name + "," + prefix.launcher + "\r\n";
        EXPECT_NE(listed.out.find(",hklm-run,Agent,"), std::string::npos) << listed.out;
        EXPECT_TRUE(listed.out.ends_with(named)) << prefix.folder << "\n" << listed.out;
    }
    // A folder no launcher keeps is named by itself.
    makeSmallPrefix(home() / "elsewhere/mine", runKey);
    CliResult alone = run({ "list", "--csv", "--prefix", (home() / "elsewhere/mine").string() });
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    EXPECT_TRUE(alone.out.ends_with(",mine,\r\n")) << alone.out;
}

// Things no launcher writes, at the names of its files: each such file is named once on
// standard error and passed by, and every prefix is still listed.
TEST_F(Launchers, AHostileHomeNeitherHangsNorAbortsAndEveryPrefixIsStillListed)
{
    auto fifo = [](const fs::path& path) {
        fs::create_directories(path.parent_path());
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    };
    auto linkTo = [](const char* target, const fs::path& path) {
        fs::create_directories(path.parent_path());
        fs::create_symlink(target, path);
    };
    const fs::path steam = home() / ".local/share/Steam";
    const fs::path lutris = home() / ".local/share/lutris/games";
    const fs::path heroic = home() / ".config/heroic";
    const fs::path bottles = home() / ".local/share/bottles/bottles";
    std::vector<fs::path> hostile = {
        steam / "steamapps/libraryfolders.vdf",                   // a FIFO: a reader would wait for a writer
        steam / "config/libraryfolders.vdf",                      // /dev/zero: endless
        steam / "steamapps/appmanifest_440.acf",                  // /dev/zero
        lutris / "huge-1706282548.yml",                           // 3 GiB, sparse
        lutris / "waiting-1706282549.yml",                        // a FIFO
        heroic / "GamesConfig/waiting.json",                      // a FIFO
        heroic / "legendaryConfig/legendary/installed.json",      // a FIFO, read only for a title
        bottles / "Deep/bottle.yml",                              // YAML nested past any depth
        bottles / "Garbled/bottle.yml",                           // no YAML at all
        heroic / "GamesConfig/garbled.json",                      // no JSON
    };
    fifo(hostile[0]);
    linkTo("/dev/zero", hostile[1]);
    linkTo("/dev/zero", hostile[2]);
    writeFile(hostile[3]);
    fs::resize_file(hostile[3], std::uintmax_t(3) << 30);
    fifo(hostile[4]);
    fifo(hostile[5]);
    fifo(hostile[6]);
    writeFile(hostile[7], std::string(100000, '['));
    writeFile(hostile[8], "Name: [unclosed\n\t: :\n");
    writeFile(hostile[9], "{\"app\": {\"winePrefix\": ");

    // And the prefixes beside them, a folder whose name would break a line among them.
    writeFile(lutris / "good-1706282550.yml", "game:\n  prefix: " + (home() / "Games/good").string() + "\nname: Good Game\n");
    writeFile(heroic / "GamesConfig/app.json",
              "{\n  \"app\": {\n    \"winePrefix\": \"" + (home() / "Games/Heroic/Prefixes/app").string() + "\"\n  }\n}");
    const std::vector<Found> prefixes = {
        { ".local/share/bottles/bottles/Deep", "bottles", "Deep" },
        { ".local/share/bottles/bottles/Garbled", "bottles", "Garbled" },
        { ".local/share/bottles/bottles/Line\nand\ttab", "bottles", "Line\\nand\\ttab" },
        { "Games/good", "lutris", "Good Game" },
        { ".local/share/Steam/steamapps/compatdata/440/pfx", "steam", "440" },
        { "Games/Heroic/Prefixes/app", "heroic", "app" },
    };
    for (const Found& prefix : prefixes)
        makeSmallPrefix(home() / prefix.folder);

    CliResult found = run({ "prefixes" });
    EXPECT_EQ(found.exitCode, 1) << "124 is a hang cut off\n" << found.err;
    const fs::path base = fs::canonical(home());
    std::vector<std::string> expected;
    for (const Found& prefix : prefixes) {
        std::string folder = (base / prefix.folder).string();
        if (folder.find('\n') != std::string::npos)
            folder = "$'" + folder.replace(folder.find('\n'), 1, "\\n").replace(folder.find('\t'), 1, "\\t") + "'";
        expected.push_back(printedFolder(folder) + "\t" + prefix.launcher + "\t" + prefix.name);
    }
    EXPECT_EQ(linesOf(found.out), expected) << found.out;
    std::vector<std::string> errors = linesOf(found.err);
    EXPECT_EQ(errors.size(), hostile.size()) << found.err;
    for (const fs::path& file : hostile) {
        std::string named = "pellomarch-cli: " + (base / file.lexically_relative(home())).string() + ": ";
        EXPECT_EQ(std::count_if(errors.begin(), errors.end(), [&](const std::string& line) { return line.starts_with(named); }), 1)
            << named << "\n" << found.err;
    }

    ASSERT_EQ(run({ "add", "--prefix", (home() / "Games/good").string(), "hklm-run", "Agent", "notepad.exe" }).exitCode, 0);
    CliResult listed = run({ "list", "--all", "--csv" });
    EXPECT_EQ(listed.exitCode, 1) << listed.err;
    EXPECT_EQ(linesOf(listed.err).size(), hostile.size()) << listed.err;
    EXPECT_NE(listed.out.find(",hklm-run,Agent,notepad.exe,"), std::string::npos) << listed.out;
}

} // namespace
