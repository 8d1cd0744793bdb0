// The registry of a running Wine server, read and changed through that server's own Wine.

#include "machine/live/ExchangeFolder.h"
#include "machine/live/LiveRegistry.h"
#include "machine/live/RegistryHelper.h"
#include "machine/registry/RegistryTypes.h"
#include "machine/live/WineServer.h"
#include "Shell.h"
#include "TestFolder.h"
#include "WinePrefix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace machine;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> sz(std::u16string_view text)
{
    std::vector<std::uint8_t> out;
    for (char16_t c : text)
        out.push_back(static_cast<std::uint8_t>(c & 0xFF)), out.push_back(static_cast<std::uint8_t>(c >> 8));
    out.insert(out.end(), {0, 0});
    return out;
}

// A Wine command's output, through a file: what it starts outlives it and would hold a pipe open.
ShellOutput inWine(const fs::path& prefix, const std::string& command)
{
    const fs::path out = prefix / "command-output.txt";
    ShellOutput result = runShell(wineEnv(prefix) + command + " </dev/null >" + shellQuoted(out) + " 2>&1");
    result.text = readFile(out);
    return result;
}

std::set<std::string> entriesOf(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

const RegistryValue* named(const LiveRegistry::Key& key, std::u16string_view name)
{
    for (const RegistryValue& value : key.values)
        if (value.name == name)
            return &value;
    return nullptr;
}

// No server, or a lock held by a process with no Wine beside its binary: no live registry, so the
// registry functions keep to the file.
TEST(LiveRegistryTest, NoneWithoutAServerOrItsWine)
{
    TestFolder prefix;
    EXPECT_FALSE(LiveRegistry::connect(prefix.path()));

    fs::path lock = WineServer::lockFiles(prefix.path()).front();
    fs::create_directories(lock.parent_path());
    struct Cleanup {
        fs::path folder;
        ~Cleanup() { fs::remove_all(folder); }
    } cleanup{lock.parent_path()};
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
        struct flock l{};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        char done = ::fcntl(fd, F_SETLK, &l) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &done, 1);
        ::pause();
        ::_exit(0);
    }
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(done, 'y');
    EXPECT_EQ(WineServer::process(prefix.path()), holder);
    EXPECT_FALSE(LiveRegistry::connect(prefix.path())); // this test's binary has no wine beside it
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
}

// The folder of Wine's registry tool's files, as a killed command leaves it: the next command
// removes it, and never one that a command still uses.
TEST(ExchangeFolderTest, WhatAKilledCommandLeftGoesWithTheNextAndNothingInUse)
{
    TestFolder folder;
    ScopedEnv tmpdir("TMPDIR", folder.path().string());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        ExchangeFolder left;
        std::ofstream(left.path() / "import.reg") << "REGEDIT4";
        char made = left.path().empty() ? 'n' : 'y';
        (void)!::write(ready[1], &made, 1);
        ::pause();
        ::_exit(0);
    }
    char made = 0;
    ASSERT_EQ(::read(ready[0], &made, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(made, 'y');
    ::kill(killed, SIGKILL);
    ::waitpid(killed, nullptr, 0);

    ExchangeFolder inUse;
    ASSERT_FALSE(inUse.path().empty());
    fs::create_directory(folder / ".pellomarch-reg-old");
    fs::last_write_time(folder / ".pellomarch-reg-old", fs::file_time_type::clock::now() - std::chrono::hours(1));
    fs::create_directory(folder / ".pellomarch-reg-new");
    ASSERT_EQ(entriesOf(folder.path()).size(), 4u);

    ExchangeFolder::removeLeftovers();
    EXPECT_EQ(entriesOf(folder.path()), (std::set<std::string>{ inUse.path().filename().string(), ".pellomarch-reg-new" }));
}

// One prefix for every check, since making it is what takes the time.
void readsAndChangesWhatTheServerHolds(bool throughHelper)
{
    TestFolder folder;
    const fs::path prefix = folder / "prefix";
    ASSERT_TRUE(makeWinePrefix(prefix));
    const std::string env = wineEnv(prefix);
    WineServerStop stop(prefix);
    ASSERT_EQ(runShell(env + "wineserver -p >/dev/null 2>&1").status, 0);
    ASSERT_TRUE(waitUntil([&] { return WineServer::isRunning(prefix); }));

    std::optional<LiveRegistry> live = LiveRegistry::connect(prefix);
    ASSERT_TRUE(live);
    // The loader beside the server that runs, not the first `wine` on PATH.
    fs::path server = fs::read_symlink("/proc/" + std::to_string(*WineServer::process(prefix)) + "/exe");
    EXPECT_EQ(live->wine().parent_path(), server.parent_path());

    const std::u16string key = u"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::string query = "wine reg query 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run'";

    // What a Wine program set a moment ago is there, though the file does not have it yet.
    ASSERT_EQ(inWine(prefix, "wine reg add 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run' /v FromWine /d 'C:\\x.exe' /f").status, 0);
    LiveRegistry::Key run;
    ASSERT_EQ(live->read(key, run), LiveRegistry::Status::Ok);
    ASSERT_NE(named(run, u"FromWine"), nullptr);
    EXPECT_EQ(named(run, u"FromWine")->data, sz(u"C:\\x.exe"));
    EXPECT_EQ(readFile(prefix / "system.reg").find("FromWine"), std::string::npos);
    if (throughHelper) {
        // The helper ends after a while without requests; the next one starts another.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        ASSERT_EQ(live->read(key, run), LiveRegistry::Status::Ok);
        EXPECT_NE(named(run, u"FromWine"), nullptr);
    }

    // Names and data that a command line would take for something else arrive as they are.
    const std::vector<RegistryValue> values = {
        {u"/f", REG_SZ, sz(u"/d x /f")},
        {u"-v \"x\"", REG_SZ, sz(u"C:\\Program Files\\Q \"q\"\\ %PATH% %% \u00e9\u65e5\nnext\\")},
        {u"\u00e9t\u00e9", REG_EXPAND_SZ, sz(u"%SystemRoot%\\x.exe")},
        {u"dw", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {u"bin", REG_BINARY, {0, 1, 0xFF}},
        {u"multi", REG_MULTI_SZ, {0x61, 0, 0, 0, 0x62, 0, 0, 0, 0, 0}},
    };
    std::vector<RegeditChange> changes;
    for (const RegistryValue& value : values)
        changes.push_back({RegeditChange::Kind::SetValue, key, value});
    changes.push_back({RegeditChange::Kind::CreateKey, key + u"\\Sub key", {}});
    ASSERT_EQ(live->apply(changes), LiveRegistry::Status::Ok);
    ASSERT_EQ(live->read(key, run), LiveRegistry::Status::Ok);
    for (const RegistryValue& value : values) {
        SCOPED_TRACE(testing::PrintToString(value.name));
        const RegistryValue* got = named(run, value.name);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->type, value.type);
        EXPECT_EQ(got->data, value.data);
    }
    EXPECT_EQ(run.subkeys, std::vector<std::u16string>{u"Sub key"});
    // A key below another asked for at once answers as alone.
    std::vector<LiveRegistry::Key> nested;
    EXPECT_EQ(live->read({ key + u"\\Sub key\\None", key + u"\\SUB KEY", key }, nested),
              (std::vector{ LiveRegistry::Status::NotFound, LiveRegistry::Status::Ok, LiveRegistry::Status::Ok }));
    ASSERT_EQ(nested.size(), 3u);
    EXPECT_TRUE(nested[1].values.empty());
    EXPECT_TRUE(nested[1].subkeys.empty());
    EXPECT_EQ(nested[2].subkeys, std::vector<std::u16string>{u"Sub key"});
    EXPECT_EQ(nested[2].values.size(), run.values.size());
    ShellOutput listed = inWine(prefix, query);
    EXPECT_NE(listed.text.find("/f    REG_SZ    /d x /f"), std::string::npos) << listed.text;

    // Deleted again: Wine's own tool no longer sees them.
    changes.clear();
    for (const RegistryValue& value : values)
        changes.push_back({RegeditChange::Kind::DeleteValue, key, {value.name, 0, {}}});
    changes.push_back({RegeditChange::Kind::DeleteKey, key + u"\\Sub key", {}});
    ASSERT_EQ(live->apply(changes), LiveRegistry::Status::Ok);
    ASSERT_EQ(live->read(key, run), LiveRegistry::Status::Ok);
    ASSERT_EQ(run.values.size(), 1u);
    EXPECT_EQ(run.values[0].name, u"FromWine");
    EXPECT_TRUE(run.subkeys.empty());
    listed = inWine(prefix, query);
    EXPECT_EQ(listed.text.find("/f "), std::string::npos) << listed.text;

    // Several keys at once, each with its own answer.
    std::vector<LiveRegistry::Key> several;
    EXPECT_EQ(live->read({ key + u"\\Missing", key, u"HKEY_CURRENT_USER\\Software" }, several),
              (std::vector{ LiveRegistry::Status::NotFound, LiveRegistry::Status::Ok, LiveRegistry::Status::Ok }));
    ASSERT_EQ(several.size(), 3u);
    EXPECT_NE(named(several[1], u"FromWine"), nullptr);
    EXPECT_NE(std::find(several[2].subkeys.begin(), several[2].subkeys.end(), u"Wine"), several[2].subkeys.end());

    // What Wine cannot find or will not do is an error, never a success.
    EXPECT_EQ(live->read(key + u"\\Missing", run), LiveRegistry::Status::NotFound);
    EXPECT_EQ(live->apply({{RegeditChange::Kind::CreateKey, u"HKEY_NO_SUCH_ROOT\\x", {}}}), LiveRegistry::Status::Refused);
    EXPECT_EQ(live->apply({{RegeditChange::Kind::SetValue, u"HKEY_NO_SUCH_ROOT\\x", values[0]}}), LiveRegistry::Status::Refused);

    // The server writes what it holds when it ends.
    runShell(env + "wineserver -k; " + env + "wineserver -w");
    std::string file = readFile(prefix / "system.reg");
    EXPECT_NE(file.find("\"FromWine\"=\"C:\\\\x.exe\""), std::string::npos);
    EXPECT_EQ(file.find("\"/f\""), std::string::npos);
}

TEST(LiveRegistryTest, ReadsAndChangesWhatTheServerHolds)
{
    if (!installed("wineboot") || !installed("wineserver"))
        GTEST_SKIP() << "Wine is not installed";
#ifdef PELLOMARCH_REGISTRY_HELPER_BUILT
    ASSERT_TRUE(RegistryHelper::program()) << "the helper was built but is not found";
#endif
    readsAndChangesWhatTheServerHolds(RegistryHelper::program().has_value());
}

// Where our helper cannot be run (built without MinGW-w64, a Wine without 64-bit Windows
// programs), Wine's own registry tool gives the same answers.
TEST(LiveRegistryTest, WinesRegistryToolAloneReadsAndChangesAlike)
{
    if (!installed("wineboot") || !installed("wineserver"))
        GTEST_SKIP() << "Wine is not installed";
    ScopedEnv noHelper("PELLOMARCH_REGISTRY_HELPER", "");
    readsAndChangesWhatTheServerHolds(false);
}

} // namespace
