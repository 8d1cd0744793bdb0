// One Ansible play over 20 and 50 machines with the default forks: each machine an address on
// loopback served by an sshd of our own, with its own ~/.wine (a `wineboot -i` prefix); the play
// disables, or enables again, one Run-key entry with pellomarch.wine.startup on every machine.
// Against the same play with ansible.builtin.ping, which is what Ansible and ssh cost for one task
// on a machine at the least. pellomarch-cli's own part is timed on the machines themselves: the
// PATH there leads to a wrapper that notes when each run began and ended.
// Each sample is one whole play from a cold start (no ssh connection kept from the sample before).

#include "AnsibleController.h"
#include "LoopbackSshd.h"
#include "PrefixCopy.h"

#include "Shell.h"
#include "TestFolder.h"
#include "WinePrefix.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace fleet_testing;
using testing_support::shellQuoted;
using testing_support::writeFile;

constexpr int MostHosts = 50;

struct Fleet {
    testing_support::TestFolder folder { "bench-fleet" };
    std::unique_ptr<LoopbackSshd> sshd;
    std::unique_ptr<AnsibleController> ansible;
    fs::path cliLog = folder / "cli-runs.log";
    std::vector<bool> disabled = std::vector<bool>(MostHosts, false); // each machine's updater
};
std::unique_ptr<Fleet> g_fleet;
std::string g_missing;

// pellomarch-cli as the machines find it: a wrapper that adds to the log when each run began and
// ended (bash's clock, in seconds), around the real one.
void writeTimingWrapper(const fs::path& bin, const fs::path& log)
{
    const fs::path wrapper = bin / "pellomarch-cli";
    writeFile(wrapper, "#!/bin/bash\nstart=$EPOCHREALTIME\n" + shellQuoted(std::string(PELLOMARCH_CLI)) + " \"$@\"\nstatus=$?\n"
                       "echo \"$start $EPOCHREALTIME\" >>" + shellQuoted(log) + "\nexit $status\n");
    fs::permissions(wrapper, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

void setUpFleet()
{
    g_fleet = std::make_unique<Fleet>();
    Fleet& fleet = *g_fleet;
    const fs::path base = fleet.folder / "base";
    if (!testing_support::makeWinePrefix(base)) {
        g_missing = "wineboot -i made no prefix";
        return;
    }
    std::vector<std::string> addresses;
    for (int i = 0; i < MostHosts; ++i)
        addresses.push_back("127.0.0." + std::to_string(2 + i));
    writeTimingWrapper(fleet.folder / "bin", fleet.cliLog);
    fleet.sshd = std::make_unique<LoopbackSshd>(fleet.folder / "sshd", addresses, fleet.folder / "bin");
    for (const SshHost& host : fleet.sshd->hosts()) {
        copyPrefix(base, host.home / ".wine", CopyKind::Linked);
        testing_support::runShell("XDG_STATE_HOME=" + shellQuoted(host.stateHome) + " " + shellQuoted(std::string(PELLOMARCH_CLI))
                                  + " add --prefix " + shellQuoted(host.home / ".wine")
                                  + " hklm-run Updater 'C:\\Program Files\\Vendor\\update.exe /silent'");
    }
    fleet.ansible = std::make_unique<AnsibleController>(fleet.folder / "controller", PELLOMARCH_COLLECTIONS, *fleet.sshd);
    writeFile(fleet.folder / "startup.yml", "- hosts: all\n  gather_facts: false\n  tasks:\n"
                                            "    - pellomarch.wine.startup:\n        entry: hklm-run/Updater\n"
                                            "        state: \"{{ wanted | default('disabled') }}\"\n");
    writeFile(fleet.folder / "ping.yml", "- hosts: all\n  gather_facts: false\n  tasks:\n    - ansible.builtin.ping:\n");
}

// The seconds that the wrapper's runs took since the last call, added up; the log starts anew.
double cliSeconds(const fs::path& log)
{
    std::ifstream in(log);
    double total = 0, start = 0, end = 0;
    while (in >> start >> end)
        total += end - start;
    in.close();
    fs::remove(log);
    return total;
}

void timePlays(benchmark::State& state, const char* playbook, bool toggles)
{
    if (!g_missing.empty()) {
        state.SkipWithError(g_missing.c_str());
        return;
    }
    Fleet& fleet = *g_fleet;
    const int hosts = static_cast<int>(state.range(0));
    double cli = 0, played = 0;
    for (auto _ : state) {
        // Each machine is asked for the state its updater is not in, so that every play changes.
        std::vector<InventoryHost> inventory;
        for (int i = 0; i < hosts; ++i)
            inventory.push_back({ fleet.sshd->hosts()[i].address, { { "wanted", fleet.disabled[i] ? "enabled" : "disabled" } } });
        fleet.ansible->writeInventory(inventory);
        fleet.ansible->closeConnections();
        cliSeconds(fleet.cliLog);
        auto start = std::chrono::steady_clock::now();
        PlayOutcome outcome = fleet.ansible->play(fleet.folder / playbook);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        int changed = 0;
        for (const auto& [address, recap] : outcome.recap)
            changed += recap.changed;
        if (outcome.exitCode != 0 || static_cast<int>(outcome.recap.size()) != hosts || (toggles && changed != hosts)) {
            state.SkipWithError(("the play failed: " + outcome.output.substr(outcome.output.size() > 2000 ? outcome.output.size() - 2000 : 0)).c_str());
            return;
        }
        if (toggles)
            for (int i = 0; i < hosts; ++i)
                fleet.disabled[i] = !fleet.disabled[i];
        played += seconds;
        cli += cliSeconds(fleet.cliLog);
    }
    const double plays = static_cast<double>(state.iterations());
    state.counters["seconds_per_host"] = played / plays / hosts;
    state.counters["cli_seconds_per_host"] = cli / plays / hosts;
}

void StartupPlay(benchmark::State& state) { timePlays(state, "startup.yml", true); }
void PingPlay(benchmark::State& state) { timePlays(state, "ping.yml", false); }

} // namespace

int main(int argc, char** argv)
{
    for (const char* program : { "ansible-playbook", "ssh", "ssh-keygen", "wineboot", "cp" })
        if (!testing_support::installed(program))
            g_missing += std::string(g_missing.empty() ? "not installed:" : "") + " " + program;
    if (sshdProgram().empty())
        g_missing += std::string(g_missing.empty() ? "not installed:" : "") + " sshd";
    if (!fs::is_directory(fs::path(PELLOMARCH_COLLECTIONS) / "ansible_collections/pellomarch/wine"))
        g_missing = "the collection was not built: ansible-galaxy was missing when the build was configured";
    if (g_missing.empty())
        setUpFleet();

    for (int hosts : { 20, MostHosts }) {
        benchmark::RegisterBenchmark("fleet/startup_play", StartupPlay)->Arg(hosts)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark("fleet/ping_play", PingPlay)->Arg(hosts)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_fleet.reset();
    return 0;
}
