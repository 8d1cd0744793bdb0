#pragma once

// sshd of the test's own, run as the current user and reached only on loopback addresses
// (127.0.0.2, 127.0.0.3, ...), each address standing for one machine of a fleet.

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace fleet_testing {

namespace fs = std::filesystem;

// What a session that reached one address gets as its own: the machine's home (its ~/.wine is
// the machine's default prefix) and the folder pellomarch-cli keeps its journal in.
struct SshHost {
    std::string address;
    fs::path home;
    fs::path stateHome;
};

// The sshd program, from PATH or where Debian puts it; empty when there is none.
fs::path sshdProgram();

class LoopbackSshd {
public:
    // Keys, configuration and log go to folder. Each session's PATH starts with binFolder, where
    // the managed machines find pellomarch-cli as an installed one would be found.
    LoopbackSshd(const fs::path& folder, const std::vector<std::string>& addresses, const fs::path& binFolder);
    ~LoopbackSshd();
    LoopbackSshd(const LoopbackSshd&) = delete;
    LoopbackSshd& operator=(const LoopbackSshd&) = delete;

    int port() const { return m_port; }
    const std::vector<SshHost>& hosts() const { return m_hosts; }
    // An ssh client configuration (ssh -F) that logs in with the test's key and takes any host key.
    const fs::path& clientConfig() const { return m_clientConfig; }
    std::string user() const;

private:
    static constexpr std::size_t AddressesPerSshd = 16;

    void writeKeys();
    void writeConfig(const fs::path& binFolder);
    fs::path configOf(std::size_t group) const;
    void start();
    pid_t startOne(const fs::path& config, const fs::path& log) const;
    void stop();
    bool listening() const;

    fs::path m_folder;
    std::vector<SshHost> m_hosts;
    fs::path m_clientConfig;
    int m_port = 0;
    std::vector<pid_t> m_pids;
};

} // namespace fleet_testing
