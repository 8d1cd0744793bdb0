// Disable and enable through a running Wine server, killed hundreds of times at random points of the
// Wine process that makes the change (Wine's `reg import`, or our helper): the entry is never lost,
// a command that says it is done has made its change whole, and the next command finishes or takes
// back the change that a kill left half made, so that the entry is in one place again. No folder
// of Wine's registry tool's files outlives the command after a kill.

#include "machine/live/LiveRegistry.h"
#include "machine/live/RegistryHelper.h"
#include "machine/live/WineServer.h"
#include "machine/registry/RegistryText.h"
#include "ProcessTree.h"
#include "Shell.h"
#include "TestFolder.h"
#include "WinePrefix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace machine;
using namespace testing_support;

const std::u16string RunKey = u"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::u16string StoreKey = u"HKEY_LOCAL_MACHINE\\Software\\Pellomarch\\Disabled\\hklm-run";

// The entries every change moves together: an import of many, each of some length, takes long
// enough between its first copy and its last deletion for kills to fall there. Not so long that
// the journal, which keeps its newest few megabytes, drops the record of a move that the kills
// keep from being settled for a while.
constexpr int Entries = 16;
const std::string Padding(1000, 'x');

std::string entryName(int i) { return "Updater" + std::to_string(i); }

// Where each entry is now, as the server holds it.
struct Where {
    std::vector<bool> inRun = std::vector<bool>(Entries), inStore = std::vector<bool>(Entries);
    int count(int i) const { return inRun[i] + inStore[i]; }
    bool anyLost() const
    {
        for (int i = 0; i < Entries; ++i)
            if (count(i) == 0)
                return true;
        return false;
    }
    bool anyTwice() const
    {
        for (int i = 0; i < Entries; ++i)
            if (count(i) == 2)
                return true;
        return false;
    }
    // The entries in one place only, in the place asked.
    std::vector<int> onlyIn(bool run) const
    {
        std::vector<int> out;
        for (int i = 0; i < Entries; ++i)
            if (count(i) == 1 && (run ? inRun[i] : inStore[i]))
                out.push_back(i);
        return out;
    }
};

// One prefix with its server running and the entry in its Run key.
struct Machine {
    fs::path prefix;
    std::string failed; // why it could not be made

    explicit Machine(fs::path folder)
        : prefix(std::move(folder))
    {
        const std::string env = wineEnv(prefix);
        if (!makeWinePrefix(prefix))
            failed = "wineboot -i made no prefix";
        else if (runShell(env + "wineserver -p >/dev/null 2>&1").status != 0
                 || !waitUntil([&] { return WineServer::isRunning(prefix); }))
            failed = "its server did not start";
        else
            for (int i = 0; i < Entries && failed.empty(); ++i)
                if (runShell(env + "wine reg add 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run' /v " + entryName(i)
                             + " /d 'C:\\updater.exe /quiet " + Padding + "' /f </dev/null >/dev/null 2>&1")
                        .status
                    != 0)
                    failed = "wine reg add failed";
    }
    ~Machine() { runShell(wineEnv(prefix) + "wineserver -k; " + wineEnv(prefix) + "wineserver -w"); }

    // A server of its own again, in place of whatever the command's Wine started meanwhile.
    bool restartServer() const
    {
        const std::string env = wineEnv(prefix);
        return runShell(env + "wineserver -k; " + env + "wineserver -w; " + env + "wineserver -p >/dev/null 2>&1").status == 0
            && waitUntil([&] { return WineServer::isRunning(prefix); });
    }
};

// The command line changing the entries, Wine's registry tool alone where asked.
pid_t startCommand(const Machine& machine, bool enable, const std::vector<int>& entries, bool throughTool)
{
    std::vector<std::string> words { PELLOMARCH_CLI, enable ? "enable" : "disable", "--prefix", machine.prefix.string() };
    for (int i : entries)
        words.push_back("hklm-run/" + entryName(i));
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry)
        if (!std::string_view(*entry).starts_with("PELLOMARCH_REGISTRY_HELPER=") && !std::string_view(*entry).starts_with("XDG_STATE_HOME="))
            variables.emplace_back(*entry);
    // A journal for each machine: those of the other loops take no room from its records.
    variables.push_back("XDG_STATE_HOME=" + (machine.prefix.string() + "-state"));
    if (throughTool)
        variables.emplace_back("PELLOMARCH_REGISTRY_HELPER=");
    std::vector<char*> argv, envp;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// What each kill stops: the marked Wine process alone and the command with everything it started,
// in turn; or the machine's server, with every Wine process of it, started again afterwards.
enum class Kill { ProcessOrCommand, Server };

// The command's exit status; nullopt, with the command and what it started killed, where it did not
// end in time.
std::optional<int> waitBounded(pid_t command, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(command, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            killTree(command);
            ::waitpid(command, nullptr, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

class ServerKills : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!installed("wineboot") || !installed("wineserver"))
            GTEST_SKIP() << "Wine is not installed";
        fs::create_directories(m_folder / "tmp");
    }

    // Where the entry of `machine` is now, as its server holds it.
    Where where(const Machine& machine)
    {
        std::lock_guard<std::mutex> one(m_reading);
        std::optional<LiveRegistry> live = LiveRegistry::connect(machine.prefix);
        if (!live)
            return {};
        std::vector<LiveRegistry::Key> keys;
        std::vector<LiveRegistry::Status> found = live->read({ RunKey, StoreKey }, keys);
        Where now;
        for (int which = 0; which < 2; ++which)
            if (found[which] == LiveRegistry::Status::Ok)
                for (const RegistryValue& value : keys[which].values)
                    for (int i = 0; i < Entries; ++i)
                        if (value.name == registry_text::toUtf16(entryName(i)))
                            (which == 0 ? now.inRun : now.inStore)[i] = true;
        return now;
    }

    struct Tally {
        int kills = 0, halfDone = 0, reportedDone = 0;
    };

    // `kills` changes, disable and enable in turn of every entry that is in one place, each
    // killed at a random point of the Wine process that `marked` picks: that process alone (the
    // command sees its change fail), or the command with everything it started; or the server
    // (see Kill). What a kill left in both places the next command settles, whichever way that
    // goes; no command waits on a server that is gone.
    Tally killLoop(const Machine& machine, int kills, bool throughTool, const std::function<bool(const std::string&)>& marked,
                   unsigned seed, Kill how = Kill::ProcessOrCommand)
    {
        Tally tally;
        std::vector<int> all;
        for (int i = 0; i < Entries; ++i)
            all.push_back(i);
        // The span of a marked process, unkilled, scales the delays.
        const auto span = [&] {
            const pid_t command = startCommand(machine, false, all, throughTool);
            std::optional<pid_t> process = waitForDescendant(command, marked, std::chrono::seconds(30));
            const auto began = std::chrono::steady_clock::now();
            while (process && !descendantsOf(command).empty())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            const auto lasted = std::chrono::steady_clock::now() - began;
            ::waitpid(command, nullptr, 0);
            ::waitpid(startCommand(machine, true, all, throughTool), nullptr, 0);
            return std::chrono::duration_cast<std::chrono::microseconds>(lasted);
        }();
        std::mt19937 random(seed);
        std::uniform_int_distribution<long> delay(0, 3 * span.count() / 2 + 1000);
        Where now = where(machine);
        for (int i = 0; tally.kills < kills && i < 2 * kills; ++i) {
            SCOPED_TRACE(machine.prefix.filename().string() + ", change " + std::to_string(i));
            const bool alone = i % 2 == 0;
            bool enable = i % 2 == 1;
            std::vector<int> named = now.onlyIn(!enable);
            if (named.empty())
                named = now.onlyIn(!(enable = !enable));
            // Every entry twice: the command settles them before it finds each in both places.
            if (named.empty())
                named = all;
            const pid_t command = startCommand(machine, enable, named, throughTool);
            std::optional<pid_t> process = waitForDescendant(command, marked, std::chrono::seconds(30));
            if (process) {
                std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
                if (how == Kill::Server)
                    runShell(wineEnv(machine.prefix) + "wineserver -k");
                else if (alone)
                    ::kill(*process, SIGKILL);
                else
                    killTree(command);
                ++tally.kills;
            }
            const std::optional<int> ended = waitBounded(command, std::chrono::seconds(90));
            EXPECT_TRUE(ended) << "the command hung";
            const int status = ended.value_or(-1);
            if (how == Kill::Server && !machine.restartServer()) {
                ADD_FAILURE() << "its server did not start again";
                return tally;
            }
            now = where(machine);
            EXPECT_FALSE(now.anyLost()) << "an entry was lost";
            if (now.anyLost())
                return tally;
            tally.halfDone += now.anyTwice();
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                ++tally.reportedDone;
                for (int entry : named)
                    EXPECT_TRUE(now.count(entry) == 1 && now.inRun[entry] == enable) << "a change said done and was not made whole";
            }
        }
        return tally;
    }

    // Kill loops on `count` machines at once, `kills` in all; then one more command on each, after
    // which the entry is in one place and nothing of a killed command is left.
    void killLoops(int count, int kills, bool throughTool, const std::function<bool(const std::string&)>& marked,
                   Kill how = Kill::ProcessOrCommand)
    {
        std::vector<std::unique_ptr<Machine>> machines(count);
        {
            std::vector<std::thread> making;
            for (int i = 0; i < count; ++i)
                making.emplace_back([&, i] { machines[i] = std::make_unique<Machine>(m_folder / ("prefix" + std::to_string(i))); });
            for (std::thread& thread : making)
                thread.join();
        }
        for (const auto& machine : machines)
            ASSERT_TRUE(machine->failed.empty()) << machine->failed;
        std::vector<Tally> tallies(count);
        std::vector<std::thread> loops;
        for (int i = 0; i < count; ++i)
            loops.emplace_back([&, i] { tallies[i] = killLoop(*machines[i], kills / count, throughTool, marked, 20270104u + i, how); });
        for (std::thread& thread : loops)
            thread.join();
        Tally all;
        for (const Tally& tally : tallies) {
            all.kills += tally.kills;
            all.halfDone += tally.halfDone;
            all.reportedDone += tally.reportedDone;
        }
        EXPECT_EQ(all.kills, kills / count * count);
        RecordProperty("kills", all.kills);
        RecordProperty("left_half_done", all.halfDone);
        RecordProperty("reported_done", all.reportedDone);
        // The last command settles what the last kill left, and enables the rest.
        for (const auto& machine : machines) {
            const Where before = where(*machine);
            const bool enable = !before.onlyIn(false).empty();
            int status = 0;
            ::waitpid(startCommand(*machine, enable, before.onlyIn(!enable), throughTool), &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << machine->prefix << ": the last command failed";
            const Where now = where(*machine);
            for (int i = 0; i < Entries; ++i)
                EXPECT_TRUE(now.count(i) == 1) << machine->prefix << ": " << entryName(i);
        }
        for (const auto& entry : fs::directory_iterator(m_folder / "tmp"))
            EXPECT_FALSE(entry.path().filename().string().starts_with("pellomarch-reg-")) << entry.path();
    }

    TestFolder m_folder;
    ScopedEnv m_tmpdir { "TMPDIR", (m_folder / "tmp").string() };
    std::mutex m_reading;
};

TEST_F(ServerKills, KilledDuringWinesImportAMoveLosesNothingAndTheNextCommandSettlesIt)
{
    killLoops(4, 200, true, [](const std::string& line) { return line.find(" reg import ") != std::string::npos; });
}

TEST_F(ServerKills, KilledAnywhereInOurHelperAMoveLosesNothing)
{
    if (!RegistryHelper::program())
        GTEST_SKIP() << "built without the helper (no MinGW-w64 compiler)";
    killLoops(2, 60, false, [](const std::string& line) { return line.find("pellomarch-registry.exe") != std::string::npos; });
}

// The server ended (`wineserver -k`, which saves what it holds) at a random point of a change,
// through whatever reaches it in this build: the command ends, with the entry kept, and the next
// command finds it as one.
TEST_F(ServerKills, AServerEndedMidChangeLosesNothingAndHangsNothing)
{
    const bool throughTool = !RegistryHelper::program();
    killLoops(2, 40, throughTool, [&](const std::string& line) {
        return line.find(throughTool ? " reg import " : "pellomarch-registry.exe") != std::string::npos;
    }, Kill::Server);
}

} // namespace
