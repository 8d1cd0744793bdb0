#include "AnsibleController.h"

#include "Shell.h"
#include "TestFolder.h"

#include <regex>
#include <sstream>
#include <sys/wait.h>

namespace fleet_testing {

using testing_support::runShell;
using testing_support::shellQuoted;
using testing_support::writeFile;

AnsibleController::AnsibleController(const fs::path& folder, const fs::path& collections, const LoopbackSshd& sshd)
    : m_folder(folder)
    , m_sshd(sshd)
{
    // Everything Ansible keeps goes here, on the controller and on the machines (whose ~ it takes
    // from the password file, not from the session's HOME), none of it to the user's ~/.ansible.
    writeFile(folder / "ansible.cfg", "[defaults]\n"
                                      "home = " + (folder / "home").string() + "\n"
                                      "collections_path = " + collections.string() + "\n"
                                      "local_tmp = " + (folder / "tmp").string() + "\n"
                                      "remote_tmp = " + (folder / "remote-tmp").string() + "\n"
                                      "inventory = " + (folder / "inventory").string() + "\n"
                                      "interpreter_python = /usr/bin/python3\n"
                                      "host_key_checking = False\n"
                                      "retry_files_enabled = False\n"
                                      "nocolor = True\n"
                                      "[ssh_connection]\n"
                                      "control_path_dir = " + (folder / "cp").string() + "\n"
                                      "ssh_common_args = -F " + sshd.clientConfig().string() + "\n");
    writeInventory();
}

void AnsibleController::writeInventory(const std::vector<InventoryHost>& hosts)
{
    std::string inventory = "[fleet]\n";
    for (const InventoryHost& host : hosts) {
        inventory += host.address;
        for (const auto& [name, value] : host.vars)
            inventory += " " + name + "=" + value;
        inventory += "\n";
    }
    inventory += "\n[fleet:vars]\nansible_port=" + std::to_string(m_sshd.port()) + "\nansible_user=" + m_sshd.user() + "\n";
    writeFile(m_folder / "inventory", inventory);
}

void AnsibleController::writeInventory(const std::vector<std::string>& unreachable)
{
    std::vector<InventoryHost> hosts;
    for (const SshHost& host : m_sshd.hosts())
        hosts.push_back({ host.address, {} });
    for (const std::string& address : unreachable)
        hosts.push_back({ address, {} });
    writeInventory(hosts);
}

std::string AnsibleController::environment() const
{
    return "ANSIBLE_CONFIG=" + shellQuoted(m_folder / "ansible.cfg") + " ANSIBLE_FORCE_COLOR=0 PYTHONDONTWRITEBYTECODE=1 ";
}

PlayOutcome AnsibleController::play(const fs::path& playbook, const std::vector<std::string>& options) const
{
    std::string command = "cd " + shellQuoted(m_folder) + " && " + environment() + "ansible-playbook";
    for (const std::string& option : options)
        command.append(" ").append(shellQuoted(option));
    command.append(" ").append(shellQuoted(playbook));
    auto ran = runShell(command);
    PlayOutcome outcome;
    outcome.exitCode = WIFEXITED(ran.status) ? WEXITSTATUS(ran.status) : -1;
    outcome.output = std::move(ran.text);
    outcome.recap = parseRecap(outcome.output);
    return outcome;
}

void AnsibleController::closeConnections() const
{
    std::error_code ignored;
    for (const auto& socket : fs::directory_iterator(m_folder / "cp", ignored))
        runShell("ssh -o ControlPath=" + shellQuoted(socket.path()) + " -O exit pellomarch-test >/dev/null 2>&1");
}

std::map<std::string, HostRecap> parseRecap(const std::string& output)
{
    static const std::regex line(
        R"(^(\S+)\s+:\s+ok=(\d+)\s+changed=(\d+)\s+unreachable=(\d+)\s+failed=(\d+)\s+skipped=(\d+).*)");
    std::map<std::string, HostRecap> recap;
    std::istringstream lines(output.substr(std::min(output.size(), output.rfind("PLAY RECAP"))));
    for (std::string text; std::getline(lines, text);) {
        std::smatch m;
        if (std::regex_match(text, m, line))
            recap[m[1]] = { std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6]) };
    }
    return recap;
}

} // namespace fleet_testing
