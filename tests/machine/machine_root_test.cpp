#include "machine/root/ChosenMachine.h"
#include "machine/root/MachineRoot.h"
#include "HiveFixture.h"
#include "TestFolder.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using machine::MachineRoot;
using testing_support::ScopedEnv;
using testing_support::TestFolder;

namespace {

class MachineRootTest : public testing::Test {
protected:
    void SetUp() override { MachineRoot::reset(); }
    void TearDown() override { MachineRoot::reset(); }

    TestFolder m_tmp;
    ScopedEnv m_root{"PELLOMARCH_ROOT", std::nullopt};
    ScopedEnv m_prefix{"WINEPREFIX", std::nullopt};
    ScopedEnv m_data{"XDG_DATA_HOME", std::nullopt};
    ScopedEnv m_config{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnv m_home{"HOME", (m_tmp / "home").string()};
};

void expectNewRoot(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    EXPECT_TRUE(fs::is_directory(root / "drive_c/WINDOWS/Start Menu/Programs/StartUp"));
    EXPECT_TRUE(fs::is_empty(root / "drive_c/WINDOWS/Start Menu/Programs/StartUp"));
    ASSERT_TRUE(fs::is_symlink(root / "dosdevices/c:"));
    EXPECT_EQ(fs::read_symlink(root / "dosdevices/c:"), "../drive_c");
    ASSERT_TRUE(fs::is_symlink(root / "dosdevices/z:"));
    EXPECT_EQ(fs::read_symlink(root / "dosdevices/z:"), "/");

    std::string reg = testing_support::readFile(root / "system.reg");
    EXPECT_EQ(reg.rfind("WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win32\n\n", 0), 0u)
        << reg;
    std::string key = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] ";
    size_t at = reg.find(key);
    ASSERT_NE(at, std::string::npos) << reg;
    long long stamp = std::stoll(reg.substr(at + key.size()));
    EXPECT_NEAR(static_cast<double>(stamp), static_cast<double>(std::time(nullptr)), 60.0);
    size_t time = reg.find("\n#time=", at);
    ASSERT_NE(time, std::string::npos);
    // The Run key is empty: nothing follows its #time line.
    EXPECT_EQ(reg.find('\n', time + 1), reg.size() - 1) << reg;
    unsigned long long ticks = std::stoull(reg.substr(time + 7), nullptr, 16);
    EXPECT_EQ(ticks / 10000000ULL - 11644473600ULL, static_cast<unsigned long long>(stamp));
}

TEST_F(MachineRootTest, DiscoveryOrder)
{
    struct Case {
        const char* root;
        const char* prefix;
        const char* data;
        const char* expected; // all relative to the temporary folder, but "=..." is taken as written
    } cases[] = {
        {"r", "p", "d", "r"},
        {nullptr, "p", "d", "p"},
        {"", "p", "d", "p"},
        {nullptr, nullptr, "d", "d/pellomarch"},
        {nullptr, nullptr, nullptr, "home/.local/share/pellomarch"},
        {nullptr, nullptr, "=relative/data", "home/.local/share/pellomarch"},
    };
    // The Wine prefix is Wine's to make: it is there before it is named.
    testing_support::writeFile(m_tmp / "p/system.reg", "WINE REGISTRY Version 2\n");
    for (const Case& c : cases) {
        auto value = [&](const char* v) -> std::optional<std::string> {
            if (!v)
                return std::nullopt;
            if (*v == 0 || *v == '=')
                return std::string(*v ? v + 1 : v);
            return (m_tmp / v).string();
        };
        ScopedEnv root("PELLOMARCH_ROOT", value(c.root));
        ScopedEnv prefix("WINEPREFIX", value(c.prefix));
        ScopedEnv data("XDG_DATA_HOME", value(c.data));
        MachineRoot::reset();
        const MachineRoot* current = MachineRoot::current();
        ASSERT_NE(current, nullptr) << MachineRoot::error();
        EXPECT_EQ(current->folder(), m_tmp / c.expected) << c.expected;
        if (std::string(c.expected) == "p")
            EXPECT_EQ(testing_support::readFile(current->systemRegistryFile()), "WINE REGISTRY Version 2\n");
        else
            expectNewRoot(current->folder());
        EXPECT_EQ(current->systemRegistryFile(), m_tmp / c.expected / "system.reg");
    }
}

// Wine's default prefix comes after both variables and before our own folder, and only where Wine
// made it: a ~/.wine without its registry file (or with a folder by that name) is not taken.
TEST_F(MachineRootTest, WinesDefaultPrefixWhereItHoldsARegistry)
{
    namespace fs = std::filesystem;
    const fs::path wine = m_tmp / "home/.wine";
    ScopedEnv data("XDG_DATA_HOME", (m_tmp / "d").string());
    struct Case {
        const char* registry; // what ~/.wine/system.reg is: "file", "folder" or nullptr (missing)
        const char* prefix;
        const char* expected;
    } cases[] = {
        {"file", nullptr, "home/.wine"},
        {"file", "p", "p"},
        {nullptr, nullptr, "d/pellomarch"},
        {"folder", nullptr, "d/pellomarch"},
    };
    testing_support::writeFile(m_tmp / "p/system.reg", "WINE REGISTRY Version 2\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        fs::remove_all(wine);
        fs::create_directories(wine);
        if (c.registry && std::string(c.registry) == "file")
            testing_support::writeFile(wine / "system.reg", "WINE REGISTRY Version 2\n");
        else if (c.registry)
            fs::create_directories(wine / "system.reg");
        ScopedEnv prefix("WINEPREFIX", c.prefix ? std::optional<std::string>((m_tmp / c.prefix).string()) : std::nullopt);
        MachineRoot::reset();
        const MachineRoot* current = MachineRoot::current();
        ASSERT_NE(current, nullptr) << MachineRoot::error();
        EXPECT_EQ(current->folder(), m_tmp / c.expected);
    }
    // Wine's prefix is used as it is: nothing of ours is added to it.
    fs::remove_all(wine);
    fs::create_directories(wine);
    testing_support::writeFile(wine / "system.reg", "WINE REGISTRY Version 2\n");
    MachineRoot::reset();
    ASSERT_NE(MachineRoot::current(), nullptr);
    EXPECT_FALSE(fs::exists(wine / "drive_c"));
}

// Only the program's own places are made when missing; a folder WINEPREFIX names must be a prefix
// (or a Windows installation) already, and is used as it stands or refused with nothing made.
// Which machines are the program's own: those it made, and its data folder.
TEST_F(MachineRootTest, OnlyTheProgramsOwnRootsAreMadeAndCountAsItsOwn)
{
    namespace fs = std::filesystem;
    using testing_support::writeFile;
    enum Outcome { Refused, Users, Own };
    struct Case {
        const char* name;
        const char* variable; // nullptr: neither variable, so ~/.wine or the data folder
        std::function<void(const fs::path& folder)> make;
        Outcome outcome;
        const char* reason; // where refused, after the folder's name
        bool made;          // a new root is made there
    };
    const auto nothing = [](const fs::path&) {};
    const auto emptyFolder = [](const fs::path& folder) { fs::create_directories(folder); };
    const auto winePrefix = [](const fs::path& folder) {
        writeFile(folder / "system.reg", "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n");
        writeFile(folder / "user.reg", "WINE REGISTRY Version 2\n");
        fs::create_directories(folder / "drive_c/windows");
    };
    const auto windows = [](const fs::path& folder) { testing_support::makeWindowsInstallation(folder); };
    const auto ours = [](const fs::path& folder) {
        ScopedEnv root("PELLOMARCH_ROOT", folder.string());
        MachineRoot::reset();
        ASSERT_NE(MachineRoot::current(), nullptr) << MachineRoot::error();
    };
    const Case cases[] = {
        {"WINEPREFIX missing", "WINEPREFIX", nothing, Refused, " that WINEPREFIX names does not exist", false},
        {"WINEPREFIX empty", "WINEPREFIX", emptyFolder, Refused, " that WINEPREFIX names holds no system.reg: it is no Wine prefix", false},
        {"WINEPREFIX without system.reg", "WINEPREFIX",
         [](const fs::path& folder) { writeFile(folder / "drive_c/notes.txt", "mine"); }, Refused,
         " that WINEPREFIX names holds no system.reg: it is no Wine prefix", false},
        {"WINEPREFIX a file", "WINEPREFIX", [](const fs::path& folder) { writeFile(folder, "x"); }, Refused,
         " that WINEPREFIX names is not a folder", false},
        {"WINEPREFIX a link to nothing", "WINEPREFIX",
         [](const fs::path& folder) { fs::create_symlink(folder.string() + "-gone", folder); }, Refused,
         " that WINEPREFIX names does not exist", false},
        {"WINEPREFIX a Wine prefix", "WINEPREFIX", winePrefix, Users, nullptr, false},
        {"WINEPREFIX a Windows installation", "WINEPREFIX", windows, Users, nullptr, false},
        {"WINEPREFIX a machine the program made", "WINEPREFIX", ours, Own, nullptr, false},
        {"PELLOMARCH_ROOT missing", "PELLOMARCH_ROOT", nothing, Own, nullptr, true},
        {"PELLOMARCH_ROOT empty", "PELLOMARCH_ROOT", emptyFolder, Own, nullptr, true},
        {"PELLOMARCH_ROOT a Wine prefix", "PELLOMARCH_ROOT", winePrefix, Users, nullptr, false},
        {"PELLOMARCH_ROOT a Windows installation", "PELLOMARCH_ROOT", windows, Users, nullptr, false},
        {"PELLOMARCH_ROOT a machine the program made", "PELLOMARCH_ROOT", ours, Own, nullptr, false},
        {"the data folder missing", nullptr, nothing, Own, nullptr, true},
        // Made before machines carried the program's mark: still the program's own.
        {"the data folder as made before", nullptr, winePrefix, Own, nullptr, false},
    };
    ScopedEnv data("XDG_DATA_HOME", (m_tmp / "data").string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = c.variable ? m_tmp / "roots" / c.name : m_tmp / "data/pellomarch";
        fs::remove_all(m_tmp / "roots");
        fs::remove_all(m_tmp / "data");
        fs::create_directories(m_tmp / "roots");
        c.make(folder);
        ScopedEnv root("PELLOMARCH_ROOT", std::nullopt);
        ScopedEnv prefix("WINEPREFIX", std::nullopt);
        ScopedEnv chosen(c.variable ? c.variable : "PELLOMARCH_ROOT",
                         c.variable ? std::optional<std::string>(folder.string()) : std::nullopt);
        const auto before = testing_support::folderContents(m_tmp.path());
        MachineRoot::reset();
        const MachineRoot* current = MachineRoot::current();
        if (c.outcome == Refused) {
            EXPECT_EQ(current, nullptr);
            EXPECT_EQ(MachineRoot::error(), "The folder " + folder.string() + c.reason);
        } else {
            ASSERT_NE(current, nullptr) << MachineRoot::error();
            EXPECT_EQ(current->folder(), folder);
            EXPECT_EQ(current->isOwnMachine(), c.outcome == Own);
        }
        if (c.made)
            expectNewRoot(folder);
        else
            EXPECT_EQ(testing_support::folderContents(m_tmp.path()), before);
    }
}

// Wine's default prefix is the user's, as Wine made it.
TEST_F(MachineRootTest, WinesDefaultPrefixIsTheUsers)
{
    testing_support::writeFile(m_tmp / "home/.wine/system.reg", "WINE REGISTRY Version 2\n");
    const MachineRoot* current = MachineRoot::current();
    ASSERT_NE(current, nullptr) << MachineRoot::error();
    EXPECT_EQ(current->folder(), m_tmp / "home/.wine");
    EXPECT_FALSE(current->isOwnMachine());
}

TEST_F(MachineRootTest, CachedUntilReset)
{
    ScopedEnv root("PELLOMARCH_ROOT", (m_tmp / "one").string());
    const MachineRoot* first = MachineRoot::current();
    ASSERT_NE(first, nullptr);
    ScopedEnv other("PELLOMARCH_ROOT", (m_tmp / "two").string());
    EXPECT_EQ(MachineRoot::current()->folder(), m_tmp / "one");
    MachineRoot::reset();
    EXPECT_EQ(MachineRoot::current()->folder(), m_tmp / "two");
}

TEST_F(MachineRootTest, ExistingFolderIsUsedAsItIs)
{
    testing_support::writeFile(m_tmp / "prefix/system.reg", "WINE REGISTRY Version 2\n");
    std::filesystem::create_directories(m_tmp / "prefix/drive_c/windows");
    ScopedEnv prefix("WINEPREFIX", (m_tmp / "prefix").string());
    ASSERT_NE(MachineRoot::current(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(m_tmp / "prefix/dosdevices"));
    EXPECT_FALSE(std::filesystem::exists(m_tmp / "prefix/drive_c/WINDOWS"));
    EXPECT_EQ(testing_support::readFile(m_tmp / "prefix/system.reg"), "WINE REGISTRY Version 2\n");
}

TEST_F(MachineRootTest, EmptyFolderBecomesANewRoot)
{
    std::filesystem::create_directories(m_tmp / "empty");
    ScopedEnv root("PELLOMARCH_ROOT", (m_tmp / "empty").string());
    ASSERT_NE(MachineRoot::current(), nullptr) << MachineRoot::error();
    expectNewRoot(m_tmp / "empty");
    // No staging folder is left beside it.
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(m_tmp.path()))
        entries += e.path().filename() != "home";
    EXPECT_EQ(entries, 1u);
}

TEST_F(MachineRootTest, UnusableRootGivesNullAndAReason)
{
    testing_support::writeFile(m_tmp / "file", "x");
    std::filesystem::create_symlink(m_tmp / "nowhere", m_tmp / "dangling");
    struct Case {
        std::filesystem::path folder;
        const char* reason;
    } cases[] = {
        {m_tmp / "file", "Not a directory"},
        {m_tmp / "file/root", "Not a directory"},
        {m_tmp / "dangling", "No such file or directory"},
    };
    for (const Case& c : cases) {
        ScopedEnv root("PELLOMARCH_ROOT", c.folder.string());
        MachineRoot::reset();
        EXPECT_EQ(MachineRoot::current(), nullptr);
        EXPECT_NE(MachineRoot::error().find(c.folder.string()), std::string::npos) << MachineRoot::error();
        EXPECT_NE(MachineRoot::error().find(c.reason), std::string::npos) << MachineRoot::error();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(m_tmp / "dangling"));
    EXPECT_FALSE(std::filesystem::exists(m_tmp / "nowhere"));
}

// The machine chosen last comes after both variables and before Wine's default prefix; the
// program's own folder counts as one even where it is missing, since it is made again.
TEST_F(MachineRootTest, MachineChosenLastComesAfterTheVariables)
{
    namespace fs = std::filesystem;
    ScopedEnv data("XDG_DATA_HOME", (m_tmp / "d").string());
    testing_support::writeFile(m_tmp / "p/system.reg", "WINE REGISTRY Version 2\n");
    testing_support::writeFile(m_tmp / "last/system.reg", "WINE REGISTRY Version 2\n");
    testing_support::writeFile(m_tmp / "home/.wine/system.reg", "WINE REGISTRY Version 2\n");
    struct Case {
        const char* root;
        const char* prefix;
        const char* last;
        const char* expected;
    } cases[] = {
        {"r", nullptr, "last", "r"},
        {nullptr, "p", "last", "p"},
        {nullptr, nullptr, "last", "last"},
        {nullptr, nullptr, "d/pellomarch", "d/pellomarch"},
        {nullptr, nullptr, nullptr, "home/.wine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        auto at = [&](const char* v) { return v ? std::optional<std::string>((m_tmp / v).string()) : std::nullopt; };
        ScopedEnv root("PELLOMARCH_ROOT", at(c.root));
        ScopedEnv prefix("WINEPREFIX", at(c.prefix));
        machine::chosen_machine::forget();
        if (c.last) {
            ASSERT_TRUE(machine::chosen_machine::write(m_tmp / c.last));
        }
        MachineRoot::reset();
        const MachineRoot* current = MachineRoot::current();
        ASSERT_NE(current, nullptr) << MachineRoot::error();
        EXPECT_EQ(current->folder(), m_tmp / c.expected);
        EXPECT_EQ(MachineRoot::takeNotice(), "");
    }
    EXPECT_TRUE(fs::is_regular_file(m_tmp / "d/pellomarch/system.reg"));
}

// Choosing makes the folder the root at once and records it for the next start; what was handed
// out before keeps its machine. A folder that holds no machine is refused, and nothing changes.
TEST_F(MachineRootTest, ChoosingAMachine)
{
    namespace fs = std::filesystem;
    ScopedEnv data("XDG_DATA_HOME", (m_tmp / "d").string());
    testing_support::writeFile(m_tmp / "bottle/system.reg", "WINE REGISTRY Version 2\n");
    testing_support::makeWindowsInstallation(m_tmp / "windows");
    const MachineRoot* first = MachineRoot::current();
    ASSERT_NE(first, nullptr) << MachineRoot::error();
    EXPECT_EQ(first->folder(), m_tmp / "d/pellomarch");

    struct Case {
        const char* folder;
        const char* expected;
        bool own;
        bool windows;
    } chosen[] = {{"bottle/", "bottle", false, false}, {"windows", "windows", false, true},
                  {"d/./pellomarch", "d/pellomarch", true, false}};
    fs::remove_all(m_tmp / "d");
    for (const Case& c : chosen) {
        SCOPED_TRACE(c.folder);
        std::string reason;
        ASSERT_TRUE(MachineRoot::choose(m_tmp / c.folder, reason)) << reason;
        const MachineRoot* current = MachineRoot::current();
        EXPECT_EQ(current->folder(), m_tmp / c.expected);
        EXPECT_EQ(current->isOwnMachine(), c.own);
        EXPECT_EQ(current->windowsInstallation().has_value(), c.windows);
        EXPECT_EQ(machine::chosen_machine::read(), current->folder());
    }
    // The program's own machine is made again when it is chosen.
    expectNewRoot(m_tmp / "d/pellomarch");
    EXPECT_EQ(first->folder(), m_tmp / "d/pellomarch");

    std::string reason;
    ASSERT_TRUE(MachineRoot::choose(m_tmp / "bottle", reason)) << reason;
    fs::create_directories(m_tmp / "plain");
    testing_support::writeFile(m_tmp / "plain/notes.txt", "mine");
    const struct {
        const char* folder;
        std::string reason;
    } refused[] = {
        {"plain", " is no Wine prefix (it holds no system.reg) and no Windows installation (it holds no "
                  "Windows/System32/config/SOFTWARE)"},
        {"missing", " does not exist"},
        {"plain/notes.txt", " is not a folder"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.folder);
        const auto before = testing_support::folderContents(m_tmp.path());
        EXPECT_FALSE(MachineRoot::choose(m_tmp / c.folder, reason));
        EXPECT_EQ(reason, "The folder " + (m_tmp / c.folder).string() + c.reason);
        EXPECT_EQ(testing_support::folderContents(m_tmp.path()), before);
        EXPECT_EQ(MachineRoot::current()->folder(), m_tmp / "bottle");
    }

    // The next start opens the machine chosen last.
    MachineRoot::reset();
    ASSERT_NE(MachineRoot::current(), nullptr);
    EXPECT_EQ(MachineRoot::current()->folder(), m_tmp / "bottle");
}

// A machine chosen last that is gone: the start takes the next of the order and says so once;
// the record is forgotten, so the next start says nothing.
TEST_F(MachineRootTest, MachineChosenLastThatIsGoneIsSaidOnce)
{
    namespace fs = std::filesystem;
    ScopedEnv data("XDG_DATA_HOME", (m_tmp / "d").string());
    testing_support::writeFile(m_tmp / "home/.wine/system.reg", "WINE REGISTRY Version 2\n");
    const struct {
        const char* name;
        std::function<void(const fs::path&)> leave;
        std::string why;
    } cases[] = {
        {"removed", [](const fs::path& folder) { fs::remove_all(folder); }, "does not exist"},
        {"emptied", [](const fs::path& folder) { fs::remove(folder / "system.reg"); },
         "holds no system.reg: it is no Wine prefix"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path bottle = m_tmp / c.name;
        testing_support::writeFile(bottle / "system.reg", "WINE REGISTRY Version 2\n");
        std::string reason;
        ASSERT_TRUE(MachineRoot::choose(bottle, reason)) << reason;
        c.leave(bottle);
        MachineRoot::reset();
        ASSERT_NE(MachineRoot::current(), nullptr) << MachineRoot::error();
        EXPECT_EQ(MachineRoot::current()->folder(), m_tmp / "home/.wine");
        EXPECT_EQ(MachineRoot::takeNotice(), "The machine chosen last, " + bottle.string() + ", " + c.why
                                                 + ". Pellomarch opens " + (m_tmp / "home/.wine").string() + " instead.");
        EXPECT_EQ(MachineRoot::takeNotice(), "");
        EXPECT_FALSE(fs::exists(machine::chosen_machine::recordFile()));
        MachineRoot::reset();
        EXPECT_EQ(MachineRoot::current()->folder(), m_tmp / "home/.wine");
        EXPECT_EQ(MachineRoot::takeNotice(), "");
    }
}

// The record holds the folder's name whatever bytes it has; a record that names no absolute
// folder names none.
TEST_F(MachineRootTest, RecordOfTheMachineChosenLast)
{
    namespace fs = std::filesystem;
    EXPECT_EQ(machine::chosen_machine::recordFile(), m_tmp / "home/.config/pellomarch/machine");
    EXPECT_EQ(machine::chosen_machine::read(), std::nullopt);
    const fs::path odd = m_tmp / "a folder\nwith a line\nend ";
    ASSERT_TRUE(machine::chosen_machine::write(odd));
    EXPECT_EQ(machine::chosen_machine::read(), odd);
    for (const char* text : {"", "\n", "relative/folder\n", "/no/line/end"}) {
        testing_support::writeFile(machine::chosen_machine::recordFile(), text);
        EXPECT_EQ(machine::chosen_machine::read(), std::nullopt) << text;
    }
    machine::chosen_machine::forget();
    EXPECT_FALSE(fs::exists(machine::chosen_machine::recordFile()));
}

// Many processes at once, so that now and then one looks for the folder just as another's root is
// renamed into place, and must take that root rather than fail.
TEST_F(MachineRootTest, ConcurrentCreationGivesOneWholeRoot)
{
    std::filesystem::path folder = m_tmp / "shared/root";
    ScopedEnv root("PELLOMARCH_ROOT", folder.string());
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 32; ++i) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            (void)!::read(gate[0], &c, 1); // returns 0 when the parent closes the pipe
            MachineRoot::reset();
            const MachineRoot* current = MachineRoot::current();
            bool whole = current && std::filesystem::exists(current->systemRegistryFile())
                && std::filesystem::is_symlink(folder / "dosdevices/z:");
            if (!whole)
                std::fprintf(stderr, "child %d: %s\n", i, MachineRoot::error().c_str());
            ::_exit(whole ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    expectNewRoot(folder);
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(m_tmp / "shared"))
        entries += (void(e), 1);
    EXPECT_EQ(entries, 1u);
}

} // namespace
