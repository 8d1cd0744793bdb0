#pragma once

// ansible-playbook as a controller of the test's own runs it against the hosts of a LoopbackSshd:
// its configuration, collections and temporary folders in the test's folder, an inventory with one
// host for each address, and each play's recap read back.

#include "LoopbackSshd.h"

#include <map>
#include <string>
#include <vector>

namespace fleet_testing {

struct HostRecap {
    int ok = 0, changed = 0, unreachable = 0, failed = 0, skipped = 0;
    bool operator==(const HostRecap&) const = default;
};

struct PlayOutcome {
    int exitCode = -1;
    std::string output;
    std::map<std::string, HostRecap> recap; // by address
};

// ansible-playbook's exit status when some host could not be reached.
inline constexpr int UnreachableHosts = 4;

struct InventoryHost {
    std::string address;
    std::map<std::string, std::string> vars;
};

class AnsibleController {
public:
    // collections is a folder that holds ansible_collections/, as ansible-galaxy installs into.
    AnsibleController(const fs::path& folder, const fs::path& collections, const LoopbackSshd& sshd);
    ~AnsibleController() { closeConnections(); }
    AnsibleController(const AnsibleController&) = delete;
    AnsibleController& operator=(const AnsibleController&) = delete;

    // One host for each address, all on the sshd's port, in the group `fleet`.
    void writeInventory(const std::vector<InventoryHost>& hosts);
    // Every host of the sshd, followed by addresses where nothing listens.
    void writeInventory(const std::vector<std::string>& unreachable = {});

    PlayOutcome play(const fs::path& playbook, const std::vector<std::string>& options = {}) const;
    // The environment words (NAME=value) that every ansible command of this controller runs with.
    std::string environment() const;
    // Ends the ssh connections that Ansible keeps open for the next task (ControlPersist), so that
    // no session outlives the controller and the next play starts cold.
    void closeConnections() const;

private:

    fs::path m_folder;
    const LoopbackSshd& m_sshd;
};

std::map<std::string, HostRecap> parseRecap(const std::string& output);

} // namespace fleet_testing
