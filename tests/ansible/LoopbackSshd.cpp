#include "LoopbackSshd.h"

#include "Shell.h"
#include "TestFolder.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fleet_testing {

using testing_support::runShell;
using testing_support::shellQuoted;
using testing_support::writeFile;

namespace {

sockaddr_in socketAddress(const std::string& address, int port)
{
    sockaddr_in where {};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + address);
    return where;
}

// A port that nothing uses on address now; sshd takes it on every address a moment later.
int freePort(const std::string& address)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where = socketAddress(address, 0);
    socklen_t length = sizeof where;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length) != 0)
        throw std::runtime_error("no free port on " + address);
    ::close(fd);
    return ntohs(where.sin_port);
}

bool accepts(const std::string& address, int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where = socketAddress(address, port);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
    ::close(fd);
    return connected;
}

// sshd's value syntax: a word in double quotes.
std::string sshdWord(const std::string& word) { return "\"" + word + "\""; }

} // namespace

fs::path sshdProgram()
{
    std::string found = runShell("command -v sshd", testing_support::StandardError::Discarded).text;
    if (!found.empty() && found.back() == '\n')
        found.pop_back();
    if (!found.empty())
        return found;
    return ::access("/usr/sbin/sshd", X_OK) == 0 ? fs::path("/usr/sbin/sshd") : fs::path();
}

LoopbackSshd::LoopbackSshd(const fs::path& folder, const std::vector<std::string>& addresses, const fs::path& binFolder)
    : m_folder(folder)
{
    fs::create_directories(folder);
    for (const std::string& address : addresses) {
        fs::path host = folder / "hosts" / address;
        m_hosts.push_back({ address, host / "home", host / "state" });
        fs::create_directories(m_hosts.back().home);
    }
    m_port = freePort(addresses.at(0));
    writeKeys();
    writeConfig(binFolder);
    try {
        start();
    } catch (...) {
        stop();
        throw;
    }
}

LoopbackSshd::~LoopbackSshd() { stop(); }

void LoopbackSshd::stop()
{
    for (pid_t pid : m_pids) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    m_pids.clear();
}

std::string LoopbackSshd::user() const
{
    const passwd* entry = ::getpwuid(::geteuid());
    if (!entry)
        throw std::runtime_error("the current user has no name");
    return entry->pw_name;
}

void LoopbackSshd::writeKeys()
{
    for (const char* key : { "host_key", "client_key" }) {
        auto made = runShell("ssh-keygen -q -t ed25519 -N '' -C pellomarch-test -f " + shellQuoted(m_folder / key));
        if (made.status != 0)
            throw std::runtime_error("ssh-keygen: " + made.text);
    }
    fs::copy_file(m_folder / "client_key.pub", m_folder / "authorized_keys");
}

void LoopbackSshd::writeConfig(const fs::path& binFolder)
{
    std::string config = "HostKey " + sshdWord((m_folder / "host_key").string()) + "\n"
              "AuthorizedKeysFile " + sshdWord((m_folder / "authorized_keys").string()) + "\n"
              "AllowUsers " + user() + "\n"
              "PidFile none\n"
              "StrictModes no\n"
              "UsePAM no\n"
              "PasswordAuthentication no\n"
              "KbdInteractiveAuthentication no\n"
              "PermitRootLogin prohibit-password\n"
              "MaxStartups 100\n"
              "Subsystem sftp internal-sftp\n"
              "LogLevel ERROR\n";
    // A session's environment is the machine's: sshd's own, with this host's home and state folder,
    // and the test's temporary folder and sanitizer settings, as a login on that machine would have.
    std::string shared = sshdWord("PATH=" + binFolder.string() + ":/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin");
    for (const char* name : { "TMPDIR", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS" })
        if (const char* value = std::getenv(name))
            shared.append(" ").append(sshdWord(std::string(name) + "=" + value));
    for (const SshHost& host : m_hosts)
        config += "Match LocalAddress " + host.address + "\n  SetEnv " + sshdWord("HOME=" + host.home.string()) + " "
                  + sshdWord("XDG_STATE_HOME=" + host.stateHome.string()) + " " + shared + "\n";
    // One sshd for each group of addresses, since one listens on 16 sockets at most.
    for (std::size_t first = 0; first < m_hosts.size(); first += AddressesPerSshd) {
        std::string listen;
        for (std::size_t i = first; i < std::min(m_hosts.size(), first + AddressesPerSshd); ++i)
            listen += "ListenAddress " + m_hosts[i].address + ":" + std::to_string(m_port) + "\n";
        writeFile(configOf(first / AddressesPerSshd), listen + config);
    }

    m_clientConfig = m_folder / "ssh_config";
    writeFile(m_clientConfig, "Host *\n"
                              "  User " + user() + "\n"
                              "  Port " + std::to_string(m_port) + "\n"
                              "  IdentityFile " + sshdWord((m_folder / "client_key").string()) + "\n"
                              "  IdentitiesOnly yes\n"
                              "  UserKnownHostsFile /dev/null\n"
                              "  GlobalKnownHostsFile /dev/null\n"
                              "  StrictHostKeyChecking no\n"
                              "  BatchMode yes\n"
                              "  ConnectTimeout 10\n"
                              "  LogLevel ERROR\n");
}

fs::path LoopbackSshd::configOf(std::size_t group) const { return m_folder / ("sshd_config." + std::to_string(group)); }

void LoopbackSshd::start()
{
    std::string logs;
    for (std::size_t group = 0; group * AddressesPerSshd < m_hosts.size(); ++group) {
        fs::path log = m_folder / ("sshd.log." + std::to_string(group));
        m_pids.push_back(startOne(configOf(group), log));
        logs += log.string() + " ";
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!listening()) {
        for (pid_t pid : m_pids)
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                m_pids.erase(std::find(m_pids.begin(), m_pids.end(), pid));
                throw std::runtime_error("sshd ended: " + testing_support::runShell("cat " + logs).text);
            }
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("sshd does not listen: " + testing_support::runShell("cat " + logs).text);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

pid_t LoopbackSshd::startOne(const fs::path& configFile, const fs::path& logFile) const
{
    const std::string sshd = sshdProgram().string(), config = configFile.string(), log = logFile.string();
    std::vector<std::string> args { sshd, "-D", "-f", config, "-E", log };
    // As root sshd wants the system's folder for its unprivileged child, /run/sshd, which only the
    // system's own sshd service makes: a private /run in a mount namespace of sshd's own gives it one
    // without touching the machine's.
    if (::geteuid() == 0)
        args = { "unshare", "-m", "--propagation", "private", "sh", "-c",
                 "mount -t tmpfs -o mode=755 pellomarch-sshd /run && mkdir -m 755 /run/sshd && exec \"$0\" \"$@\"",
                 sshd, "-D", "-f", config, "-E", log };
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        // A test that dies takes its sshd with it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0)
        throw std::runtime_error("fork");
    return pid;
}

bool LoopbackSshd::listening() const
{
    for (const SshHost& host : m_hosts)
        if (!accepts(host.address, m_port))
            return false;
    return true;
}

} // namespace fleet_testing
