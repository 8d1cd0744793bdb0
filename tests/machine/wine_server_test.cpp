// A prefix's Wine server found wherever its /tmp is: beside us, under a TMPDIR of its own, or
// behind a sandbox's private /tmp; reached where our Wine can talk to it, never written behind
// where it cannot; and the program that holds it named.

#include "machine/live/LiveRegistry.h"
#include "machine/live/PrefixRegistrySource.h"
#include "machine/live/ServerHolder.h"
#include "machine/live/WineServer.h"
#include "machine/registry/RegistryStore.h"
#include "machine/registry/RegistryTypes.h"
#include "HeldLock.h"
#include "SandboxedServer.h"
#include "Shell.h"
#include "TestFolder.h"
#include "WinePrefix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <csignal>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace machine;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::u16string RunKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char RunQuery[] = "'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run'";

std::vector<std::uint8_t> sz(std::u16string_view text)
{
    std::vector<std::uint8_t> out;
    for (char16_t c : text)
        out.push_back(static_cast<std::uint8_t>(c & 0xFF)), out.push_back(static_cast<std::uint8_t>(c >> 8));
    out.insert(out.end(), { 0, 0 });
    return out;
}

std::set<std::string> entriesOf(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Debian's Wine keeps the server's folder under TMPDIR, and starts a second server where our TMPDIR
// differs from the one it ran with; with none set, ours is the same, or another.
TEST(WineServerTest, AServerUnderATmpdirOfItsOwnIsFoundAndReachedThere)
{
    if (!installed("wineboot") || !installed("wineserver"))
        GTEST_SKIP() << "Wine is not installed";
    TestFolder folder;
    const fs::path prefix = folder / "prefix";
    ASSERT_TRUE(makeWinePrefix(prefix));
    const fs::path theirs = folder / "server tmp";
    fs::create_directories(theirs);
    fs::create_directories(folder / "our tmp");
    const std::string serverEnv = wineEnv(prefix) + "TMPDIR=" + shellQuoted(theirs) + " ";
    struct Stop {
        std::string env;
        ~Stop() { runShell(env + "wineserver -k; " + env + "wineserver -w"); }
    } stop{ serverEnv };

    const std::optional<std::string> ours[] = { std::nullopt, (folder / "our tmp").string(), theirs.string() };
    for (std::size_t i = 0; i < std::size(ours); ++i) {
        SCOPED_TRACE(ours[i].value_or("no TMPDIR"));
        ScopedEnv tmpdir("TMPDIR", ours[i]);
        ASSERT_EQ(runShell(serverEnv + "wineserver -p >/dev/null 2>&1").status, 0);
        ASSERT_TRUE(waitUntil([&] { return WineServer::isRunning(prefix); }));

        std::optional<RunningServer> server = WineServer::find(prefix);
        ASSERT_TRUE(server);
        ASSERT_TRUE(server->reachable());
        EXPECT_EQ(server->folder.parent_path().parent_path(), theirs);
        std::optional<ServerAccess> access = WineServer::access(prefix);
        ASSERT_TRUE(access);
        EXPECT_EQ(access->temporaryFolder, theirs);

        std::optional<LiveRegistry> live = LiveRegistry::connect(prefix);
        ASSERT_TRUE(live);
        const std::u16string name = u"FromUs" + std::u16string(1, static_cast<char16_t>(u'0' + i));
        ASSERT_EQ(live->apply({ { RegeditChange::Kind::SetValue, u"HKEY_LOCAL_MACHINE\\" + RunKey, { name, REG_SZ, sz(u"C:\\us.exe") } } }),
                  LiveRegistry::Status::Ok);
        EXPECT_EQ(runningServers(prefix), 1) << "our Wine started a server of its own";
        ShellOutput query = runShell(serverEnv + "wine reg query " + RunQuery + " </dev/null 2>&1");
        EXPECT_NE(query.text.find("FromUs" + std::to_string(i) + "    REG_SZ    C:\\us.exe"), std::string::npos) << query.text;

        runShell(serverEnv + "wineserver -k; " + serverEnv + "wineserver -w");
        EXPECT_FALSE(WineServer::isRunning(prefix));
        EXPECT_NE(readFile(prefix / "system.reg").find("\"FromUs" + std::to_string(i) + "\"=\"C:\\\\us.exe\""), std::string::npos);
    }
}

// A server works in its prefix while it saves the registry files (every half minute after a
// change, for longer the larger they are): it is found, and reached, at every moment all the same,
// where nothing but its working folder names it (a TMPDIR of its own).
TEST(WineServerTest, AServerIsFoundAndReachedWhileItSavesTheRegistry)
{
    if (!installed("wineboot") || !installed("wineserver"))
        GTEST_SKIP() << "Wine is not installed";
    TestFolder folder;
    const fs::path prefix = folder / "prefix";
    ASSERT_TRUE(makeWinePrefix(prefix));
    {
        std::ofstream big(prefix / "system.reg", std::ios::app);
        big << "\n[Software\\\\Big] 1700000000\n";
        for (int i = 0; i < 300000; ++i)
            big << "\"Value" << i << "\"=\"C:\\\\Program Files\\\\Some Program\\\\program.exe /quiet\"\n";
        ASSERT_TRUE(big.flush());
    }
    const fs::path theirs = folder / "server tmp";
    fs::create_directories(theirs);
    const std::string env = wineEnv(prefix) + "TMPDIR=" + shellQuoted(theirs) + " ";
    struct Stop {
        std::string env;
        ~Stop() { runShell(env + "wineserver -k; " + env + "wineserver -w"); }
    } stop { env };
    ScopedEnv ours("TMPDIR", std::nullopt);
    ASSERT_EQ(runShell(env + "wineserver -p >/dev/null 2>&1").status, 0);
    ASSERT_TRUE(waitUntil([&] { return WineServer::isRunning(prefix); }));
    // A change, which the server saves within half a minute.
    ASSERT_EQ(runShell(env + "wine reg add 'HKLM\\Software\\Big' /v Changed /d x /f >/dev/null 2>&1").status, 0);
    int missed = 0, unreachable = 0, asked = 0;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(35); std::chrono::steady_clock::now() < until; ++asked) {
        std::optional<RunningServer> server = WineServer::find(prefix);
        missed += !server;
        unreachable += server && !server->reachable();
    }
    EXPECT_EQ(missed, 0) << "of " << asked;
    EXPECT_EQ(unreachable, 0) << "of " << asked;
}

// A server behind a private /tmp, as Flatpak launchers run Wine: found by its working folder,
// reached by nothing of ours, and every change refused before anything is written.
TEST(WineServerTest, ASandboxedServerIsFoundNamedAndNeverWrittenBehind)
{
    if (!installed("wineboot") || !installed("wineserver"))
        GTEST_SKIP() << "Wine is not installed";
    TestFolder folder;
    const fs::path prefix = folder / "prefix";
    ASSERT_TRUE(makeWinePrefix(prefix));
    SandboxedServer sandbox(prefix, std::string("wine reg add ") + RunQuery + " /v Sandboxed /d 'C:\\s.exe' /f >/dev/null 2>&1");
    if (!sandbox.unavailable().empty())
        GTEST_SKIP() << sandbox.unavailable();
    ASSERT_TRUE(sandbox.running()) << sandbox.log();
    const std::string system = readFile(prefix / "system.reg"), user = readFile(prefix / "user.reg");
    const std::set<std::string> entries = entriesOf(prefix);

    std::optional<RunningServer> server = WineServer::find(prefix);
    ASSERT_TRUE(server);
    EXPECT_FALSE(server->reachable());
    ASSERT_GT(server->pid, 0);
    EXPECT_TRUE(fs::read_symlink("/proc/" + std::to_string(server->pid) + "/exe").filename().string().starts_with("wineserver"));
    EXPECT_TRUE(WineServer::isRunning(prefix));
    EXPECT_FALSE(WineServer::access(prefix));
    EXPECT_FALSE(WineServer::loader(prefix));
    EXPECT_FALSE(LiveRegistry::connect(prefix));

    // The Wine program it runs, and the launcher that started it.
    std::optional<ServerHolder> holder = serverHolder(prefix);
    ASSERT_TRUE(holder);
    EXPECT_NE(holder->program.command.find("\\ping.exe -n "), std::string::npos) << holder->program.command;
    ASSERT_TRUE(holder->launcher);
    EXPECT_NE(holder->launcher->command.find("sandbox-launcher.sh"), std::string::npos) << holder->launcher->command;
    const std::string message = heldByMessage(*holder);
    for (const std::string& part : { prefix.string(), std::string("cannot reach"), std::string("close the program that holds it"),
                                     "(pid " + std::to_string(holder->program.pid) + ")",
                                     "(pid " + std::to_string(holder->launcher->pid) + ")" })
        EXPECT_NE(message.find(part), std::string::npos) << part << "\n" << message;

    PrefixRegistrySource source(prefix, PrefixRegistrySource::Which::Machine);
    RegistrySource::Outcome outcome;
    auto keys = source.read({ RunKey }, outcome);
    ASSERT_TRUE(keys) << outcome.reason;
    EXPECT_NE(outcome.note.find("the running program may hold newer data"), std::string::npos) << outcome.note;
    EXPECT_EQ(source.writeRefusal(), message);
    outcome = source.update({ RunKey }, [](RegistryEdit& edit) { return edit.createKey(u"Software\\Ours"); });
    EXPECT_EQ(outcome.status, RegistrySource::Status::Refused);
    EXPECT_EQ(outcome.reason, message);
    RegistryStore store(prefix / "system.reg");
    EXPECT_FALSE(store.writable());
    EXPECT_EQ(store.update([](RegistryFile& file) {
        return file.setValue(RunKey, { u"Ours", REG_SZ, sz(u"C:\\ours.exe") }, RegistryTime::now());
    }), RegistryStore::Status::AccessDenied);
    EXPECT_EQ(readFile(prefix / "system.reg"), system);
    EXPECT_EQ(readFile(prefix / "user.reg"), user);
    EXPECT_EQ(entriesOf(prefix), entries) << "a refusal leaves no lock";
    EXPECT_EQ(runningServers(prefix), 1);

    // Ended, the server writes what it held; and then nothing holds the prefix.
    sandbox.end();
    EXPECT_FALSE(WineServer::isRunning(prefix));
    EXPECT_NE(readFile(prefix / "system.reg").find("\"Sandboxed\"=\"C:\\\\s.exe\""), std::string::npos) << sandbox.log();
}

// Processes that stand for a launcher and its Wine programs: copies of sleep named as Wine's loader,
// which show the Windows program they run as their first argument, as Wine's do.
class FakeSession {
public:
    FakeSession(const fs::path& prefix, const fs::path& folder)
    {
        const fs::path wine = folder / "wine64";
        fs::copy_file("/bin/sleep", wine);
        fs::permissions(wine, fs::perms::owner_all);
        struct Program {
            const char* argument0;
            const char* binary;
            std::string prefix;
        };
        const std::vector<Program> programs = {
            { "C:\\Other\\other.exe", wine.c_str(), (folder / "elsewhere").string() }, // another prefix's
            { "C:\\not-wine.exe", "/bin/sleep", prefix.string() },                     // no Wine at all
            { "C:\\windows\\system32\\services.exe", wine.c_str(), prefix.string() },  // Wine's own
            { "C:\\Games\\The Game\\game.exe", wine.c_str(), prefix.string() },
        };
        fs::create_directories(folder / "elsewhere");
        m_launcher = ::fork();
        if (m_launcher != 0)
            return;
        ::setpgid(0, 0);
        for (const Program& program : programs) {
            if (::fork() == 0) {
                std::string variable = "WINEPREFIX=" + program.prefix;
                char* argv[] = { const_cast<char*>(program.argument0), const_cast<char*>("1000"), nullptr };
                char* envp[] = { variable.data(), nullptr };
                ::execve(program.binary, argv, envp);
                ::_exit(127);
            }
            // Apart by more than the clock's tick, so that their start times tell their order.
            ::usleep(40000);
        }
        char* argv[] = { const_cast<char*>("fake-launcher"), const_cast<char*>("1000"), nullptr };
        ::execv("/bin/sleep", argv);
        ::_exit(127);
    }
    ~FakeSession()
    {
        ::kill(-m_launcher, SIGKILL);
        ::waitpid(m_launcher, nullptr, 0);
    }
    pid_t launcher() const { return m_launcher; }

private:
    pid_t m_launcher = -1;
};

// The program named is the oldest Wine program of the prefix that is not one Wine starts by
// itself, with the process that started it; without one, the server itself.
TEST(ServerHolderTest, NamesTheProgramThatUsesThePrefixAndWhatStartedIt)
{
    TestFolder folder;
    const fs::path prefix = folder / "prefix";
    fs::create_directories(prefix);
    HeldLock server(WineServer::lockFiles(prefix).front()); // a server that our Wine cannot ask
    ASSERT_TRUE(server.held());
    const std::string end = "end the server (WINEPREFIX=" + prefix.string() + " wineserver -k)";
    {
        FakeSession session(prefix, folder.path());
        std::optional<ServerHolder> holder;
        ASSERT_TRUE(waitUntil([&] {
            holder = serverHolder(prefix);
            return holder && holder->launcher && holder->launcher->command == "fake-launcher 1000"
                && holder->program.command.find("game.exe") != std::string::npos;
        })) << (holder ? heldByMessage(*holder) : "no holder");
        EXPECT_EQ(holder->program.command, "C:\\Games\\The Game\\game.exe 1000");
        EXPECT_EQ(holder->launcher->pid, session.launcher());
        EXPECT_TRUE(holder->server.reachable());
        EXPECT_EQ(holder->server.pid, server.pid());
        EXPECT_EQ(heldByMessage(*holder), "a Wine server is running for " + prefix.string()
                                              + " and would write its own registry over this change; close the program that holds it, or "
                                              + end + ", and try again: C:\\Games\\The Game\\game.exe 1000 (pid "
                                              + std::to_string(holder->program.pid) + "), started by fake-launcher 1000 (pid "
                                              + std::to_string(session.launcher()) + ")");
    }
    // No program of the prefix's left: the server is what holds it, started by this test itself.
    std::optional<ServerHolder> holder = serverHolder(prefix);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->program.pid, server.pid());
    EXPECT_FALSE(holder->launcher);
    const std::string message = heldByMessage(*holder);
    EXPECT_NE(message.find("; end it (WINEPREFIX=" + prefix.string() + " wineserver -k) and try again: "), std::string::npos) << message;
    EXPECT_NE(heldNote(*holder).find("may hold newer data"), std::string::npos);
}

} // namespace
