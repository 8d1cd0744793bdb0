// The collection with real Ansible over real ssh: an sshd of the test's own on loopback addresses,
// each address a machine with its own home and its own ~/.wine (a prefix that `wineboot -i` made),
// and one address where nothing listens. One process for every case, so that they share the
// booted prefix, the installed collection and the sshd.

#include "AnsibleController.h"
#include "LoopbackSshd.h"
#include "PrefixCopy.h"

#include "SandboxedServer.h"
#include "Shell.h"
#include "TestFolder.h"
#include "WinePrefix.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <sys/wait.h>

namespace {

using namespace fleet_testing;
using testing_support::readFile;
using testing_support::runShell;
using testing_support::shellQuoted;
using testing_support::wineEnv;

const std::string Updater = "C:\\Program Files\\Vendor\\update.exe /silent";
const std::string RunKey = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string DisabledRunKey = "HKLM\\Software\\Pellomarch\\Disabled\\hklm-run";

// The machines: one whose updater is disabled already, one whose prefix a running Wine server holds
// in the case about that; and one that cannot be reached.
const std::vector<std::string> Addresses = { "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5" };
const std::string AlreadyDisabled = "127.0.0.4";
const std::string Held = "127.0.0.5";
const std::string Unreachable = "127.0.0.9";

fs::path playbook(const char* name) { return fs::path(PELLOMARCH_FLEET_PLAYBOOKS) / name; }

struct ProgramRun {
    int exitCode;
    std::string out;
};

ProgramRun run(const std::string& command)
{
    auto ran = runShell(command, testing_support::StandardError::Discarded);
    return { WIFEXITED(ran.status) ? WEXITSTATUS(ran.status) : -1, ran.text };
}

class AnsibleFleet : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<testing_support::TestFolder>("ansible-fleet");
        s_base = s_folder->path() / "base";
        if (!testing_support::makeWinePrefix(s_base))
            return;
        s_sshd = std::make_unique<LoopbackSshd>(s_folder->path() / "sshd", Addresses, fs::path(PELLOMARCH_CLI).parent_path());
        s_ansible = std::make_unique<AnsibleController>(s_folder->path() / "controller", PELLOMARCH_COLLECTIONS, *s_sshd);
    }
    static void TearDownTestSuite()
    {
        s_ansible.reset();
        s_sshd.reset();
        s_folder.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_sshd) << "wineboot -i made no prefix";
        for (const SshHost& host : s_sshd->hosts())
            ASSERT_NO_FATAL_FAILURE(prepare(host, CopyKind::Linked));
        s_ansible->writeInventory(std::vector<std::string> { Unreachable });
    }
    void TearDown() override { m_server.reset(); }

    // A fresh machine: the booted prefix as its ~/.wine, with an updater, a backup agent named after
    // the machine and a chat program of the user's.
    static void prepare(const SshHost& host, CopyKind copy)
    {
        fs::remove_all(prefix(host));
        fs::remove_all(host.stateHome);
        copyPrefix(s_base, prefix(host), copy);
        for (const std::vector<std::string>& change : std::vector<std::vector<std::string>> {
                 { "add", "hklm-run", "Updater", Updater },
                 { "add", "hklm-run", backupName(host), "C:\\Tools\\backup.exe /host " + host.address },
                 { "add", "hkcu-run", "Chat", "C:\\Tools\\chat.exe" } })
            ASSERT_EQ(cli(host, change).exitCode, 0) << change[0];
        if (host.address == AlreadyDisabled) {
            ASSERT_EQ(cli(host, { "disable", "hklm-run/Updater" }).exitCode, 0);
        }
    }
    // The machine's prefix held by a Wine server that stays until the case ends, as a running Wine
    // program keeps it.
    void holdWithServer(const SshHost& host)
    {
        ASSERT_NO_FATAL_FAILURE(prepare(host, CopyKind::Whole));
        m_server = std::make_unique<testing_support::WineServerStop>(prefix(host));
        runShell(wineEnv(prefix(host)) + "wineserver -p 300 >/dev/null");
    }

    static const SshHost& host(const std::string& address)
    {
        for (const SshHost& host : s_sshd->hosts())
            if (host.address == address)
                return host;
        throw std::runtime_error("no host " + address);
    }
    static fs::path prefix(const SshHost& host) { return host.home / ".wine"; }
    static std::string backupName(const SshHost& host) { return "Backup-" + host.address; }

    // pellomarch-cli on the machine's prefix, with the machine's journal.
    static ProgramRun cli(const SshHost& host, std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin() + 1, { "--prefix", prefix(host).string() });
        std::string command = "XDG_STATE_HOME=" + shellQuoted(host.stateHome) + " " + shellQuoted(std::string(PELLOMARCH_CLI));
        for (const std::string& argument : arguments)
            command += " " + shellQuoted(argument);
        return run(command);
    }
    // Every entry of the machine's prefix, one CSV row each.
    static std::set<std::string> listing(const SshHost& host)
    {
        ProgramRun listed = cli(host, { "list", "--csv" });
        EXPECT_EQ(listed.exitCode, 0);
        std::set<std::string> rows;
        std::istringstream lines(listed.out);
        std::string line;
        std::getline(lines, line); // the header
        while (std::getline(lines, line))
            rows.insert(line);
        return rows;
    }
    // The rows with the updater's disabled.
    static std::set<std::string> withUpdaterDisabled(const std::set<std::string>& rows)
    {
        std::set<std::string> changed;
        for (std::string row : rows) {
            if (row.find(",hklm-run,Updater,") != std::string::npos)
                if (std::size_t at = row.find(",REG_SZ,wineboot,true,"); at != std::string::npos)
                    row.replace(at, 22, ",REG_SZ,never,false,");
            changed.insert(row);
        }
        return changed;
    }
    // What the machines hold on disk: their registry files and their journals.
    static std::map<std::string, std::string> disk()
    {
        std::map<std::string, std::string> files;
        for (const SshHost& host : s_sshd->hosts()) {
            for (const char* name : { "system.reg", "user.reg" })
                files[host.address + "/" + name] = readFile(prefix(host) / name);
            std::error_code none;
            for (const auto& item : fs::recursive_directory_iterator(host.stateHome, none))
                files[item.path().string()] = item.is_regular_file() ? readFile(item.path()) : "";
        }
        return files;
    }
    static std::map<std::string, std::set<std::string>> listings()
    {
        std::map<std::string, std::set<std::string>> all;
        for (const SshHost& host : s_sshd->hosts())
            all[host.address] = listing(host);
        return all;
    }
    static std::string wineQuery(const SshHost& host, const std::string& key)
    {
        return run(wineEnv(prefix(host)) + "wine reg query " + shellQuoted(key) + " /v Updater 2>/dev/null").out;
    }

    // The recap that a run of the updater's playbook gives: a change where it was enabled.
    static std::map<std::string, HostRecap> updaterDisabledRecap(int changedHosts)
    {
        std::map<std::string, HostRecap> recap;
        for (const std::string& address : Addresses)
            recap[address] = { 1, address == AlreadyDisabled || !changedHosts ? 0 : 1, 0, 0, 0 };
        recap[Unreachable] = { 0, 0, 1, 0, 0 };
        return recap;
    }

    static inline std::unique_ptr<testing_support::TestFolder> s_folder;
    static inline fs::path s_base;
    static inline std::unique_ptr<LoopbackSshd> s_sshd;
    static inline std::unique_ptr<AnsibleController> s_ansible;
    std::unique_ptr<testing_support::WineServerStop> m_server;
};

TEST_F(AnsibleFleet, APlayDisablesTheUpdaterOnEveryMachineAndNothingElseAndASecondRunChangesNothing)
{
    const auto before = listings();
    const auto files = disk();
    PlayOutcome played = s_ansible->play(playbook("disable-updater.yml"));
    EXPECT_EQ(played.exitCode, UnreachableHosts) << played.output;
    EXPECT_EQ(played.recap, updaterDisabledRecap(1)) << played.output;
    EXPECT_NE(played.output.find("fatal: [" + Unreachable + "]: UNREACHABLE!"), std::string::npos) << played.output;
    const auto after = listings();
    for (const SshHost& host : s_sshd->hosts()) {
        SCOPED_TRACE(host.address);
        EXPECT_EQ(after.at(host.address), withUpdaterDisabled(before.at(host.address)));
        EXPECT_EQ(readFile(prefix(host) / "user.reg"), files.at(host.address + "/user.reg")) << "the user's registry";
    }

    PlayOutcome again = s_ansible->play(playbook("disable-updater.yml"));
    EXPECT_EQ(again.exitCode, UnreachableHosts) << again.output;
    EXPECT_EQ(again.recap, updaterDisabledRecap(0)) << again.output;
    EXPECT_EQ(listings(), after);
}

TEST_F(AnsibleFleet, CheckModeReportsEachMachinesChangeAndChangesNothing)
{
    const auto before = listings();
    const auto files = disk();
    PlayOutcome checked = s_ansible->play(playbook("disable-updater.yml"), { "--check", "--diff" });
    EXPECT_EQ(checked.exitCode, UnreachableHosts) << checked.output;
    EXPECT_EQ(checked.recap, updaterDisabledRecap(1)) << checked.output;
    // The diff of each changed machine: its entry's state, from enabled to disabled.
    std::size_t diffs = 0;
    for (std::size_t at = 0; (at = checked.output.find("+    \"state\": \"disabled\"", at)) != std::string::npos; ++at)
        ++diffs;
    EXPECT_EQ(diffs, Addresses.size() - 1) << checked.output;
    EXPECT_EQ(listings(), before);
    EXPECT_EQ(disk(), files);
}

TEST_F(AnsibleFleet, APrefixThatARunningWineServerHoldsIsChangedThroughThatServer)
{
    const SshHost& held = host(Held);
    ASSERT_NO_FATAL_FAILURE(holdWithServer(held));
    const std::string saved = readFile(prefix(held) / "system.reg");
    PlayOutcome played = s_ansible->play(playbook("disable-updater.yml"));
    EXPECT_EQ(played.exitCode, UnreachableHosts) << played.output;
    EXPECT_EQ(played.recap, updaterDisabledRecap(1)) << played.output;
    // Wine's own reg tool, through the same server, sees the change at once.
    EXPECT_EQ(wineQuery(held, RunKey).find("Updater"), std::string::npos);
    EXPECT_NE(wineQuery(held, DisabledRunKey).find(Updater), std::string::npos);
    EXPECT_EQ(readFile(prefix(held) / "system.reg"), saved) << "written behind the running server";
    // And the server writes it to the file as it ends.
    m_server.reset();
    runShell(wineEnv(prefix(held)) + "wineserver -w");
    EXPECT_NE(readFile(prefix(held) / "system.reg"), saved);
    for (const std::string& row : listing(held))
        if (row.find(",hklm-run,Updater,") != std::string::npos) {
            EXPECT_NE(row.find(",never,false,"), std::string::npos) << row;
        }
}

// A launcher's sandbox holds the prefix: its server cannot be reached, so the change is refused
// there, the task says why, and the play goes on for the other machines.
TEST_F(AnsibleFleet, APrefixThatASandboxedProgramHoldsFailsThereWithItsReasonAndTheOthersAreDone)
{
    const SshHost& held = host(Held);
    ASSERT_NO_FATAL_FAILURE(prepare(held, CopyKind::Whole));
    testing_support::SandboxedServer sandbox(prefix(held));
    if (!sandbox.unavailable().empty())
        GTEST_SKIP() << sandbox.unavailable();
    ASSERT_TRUE(sandbox.running()) << sandbox.log();
    const auto before = listings();
    const std::string system = readFile(prefix(held) / "system.reg");
    PlayOutcome played = s_ansible->play(playbook("disable-updater.yml"));
    EXPECT_NE(played.exitCode, 0) << played.output;
    auto recap = updaterDisabledRecap(1);
    recap[Held] = { 0, 0, 0, 1, 0 };
    EXPECT_EQ(played.recap, recap) << played.output;
    EXPECT_NE(played.output.find("\"reason\": \"prefix_held\""), std::string::npos) << played.output;
    EXPECT_EQ(readFile(prefix(held) / "system.reg"), system);
    for (const SshHost& host : s_sshd->hosts())
        EXPECT_EQ(listing(host), host.address == Held ? before.at(Held) : withUpdaterDisabled(before.at(host.address)))
            << host.address;
    // When the program ends, its server writes what it holds: the updater as it was.
    sandbox.end();
    EXPECT_EQ(listing(held), before.at(Held));
}

TEST_F(AnsibleFleet, StartupInfoGivesEachMachinesEntriesAsFactsForConditions)
{
    std::vector<InventoryHost> inventory;
    for (const SshHost& host : s_sshd->hosts())
        inventory.push_back({ host.address, { { "backup_name", backupName(host) } } });
    s_ansible->writeInventory(inventory);
    const auto before = listings();
    PlayOutcome played = s_ansible->play(playbook("facts.yml"));
    ASSERT_EQ(played.exitCode, 0) << played.output;
    for (const SshHost& host : s_sshd->hosts()) {
        SCOPED_TRACE(host.address);
        const bool enabled = host.address != AlreadyDisabled;
        // startup_info and the assert; the loop over the enabled updaters changes or skips.
        EXPECT_EQ(played.recap.at(host.address), (HostRecap { enabled ? 3 : 2, enabled ? 1 : 0, 0, 0, enabled ? 0 : 1 }))
            << played.output;
        EXPECT_EQ(listing(host), withUpdaterDisabled(before.at(host.address)));
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::string missing;
    for (const char* program : { "ansible-playbook", "ssh", "ssh-keygen", "wine", "wineboot", "wineserver", "cp" })
        if (!testing_support::installed(program))
            missing += std::string(" ") + program;
    if (sshdProgram().empty())
        missing += " sshd";
    if (::geteuid() == 0 && !testing_support::installed("unshare"))
        missing += " unshare";
    if (!missing.empty()) {
        std::printf("SKIPPED: not installed:%s\n", missing.c_str());
        return 77;
    }
    if (!fs::is_directory(fs::path(PELLOMARCH_COLLECTIONS) / "ansible_collections/pellomarch/wine")) {
        std::printf("SKIPPED: the collection was not built: ansible-galaxy was missing when the build was configured\n");
        return 77;
    }
    return RUN_ALL_TESTS();
}
