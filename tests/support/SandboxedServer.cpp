#include "SandboxedServer.h"

#include "Shell.h"
#include "TestFolder.h"

#include <chrono>
#include <thread>
#include <unistd.h>

namespace testing_support {

namespace {

// A TMPDIR outside /tmp is left out, since the server's folder would be one that the host sees. The
// prefix is bound after the tmpfs hides it: the shell's working folder is still the prefix, and
// the kernel, unlike mount(8)'s own resolving, follows /proc/self/cwd to it. The shell goes on
// reading its script through the file it opened before.
const char LauncherStart[] = R"(set -e
trap 'echo launcher ended' EXIT
prefix=$1
cd "$prefix"
mount --make-rprivate /
mount -t tmpfs tmpfs /tmp
mkdir -p "$prefix"
mount --no-canonicalize --bind /proc/self/cwd "$prefix"
cd /
case ${TMPDIR:-/tmp} in
/tmp|/tmp/*) mkdir -p "${TMPDIR:-/tmp}" ;;
*) unset TMPDIR ;;
esac
export WINEPREFIX="$prefix" WINEDLLOVERRIDES='mscoree,mshtml=' WINEDEBUG=-all
wineserver -p
)";
const char LauncherEnd[] = R"(
wine ping -n "$2" 127.0.0.1 </dev/null >/dev/null 2>&1 &
echo launcher up
read -r line || true
wineserver -k
wineserver -w
)";

// How this process gets a mount namespace of its own: as root directly, else in a user namespace
// that maps it to root there, since mount(8) and the mounts need root's rights (the prefix, ours,
// is root's inside). Empty where neither works.
std::string namespaceCommand()
{
    std::string commands[] = { "unshare --mount", "unshare --user --map-root-user --mount" };
    for (const std::string& command : commands) {
        if (command == commands[0] && ::geteuid() != 0)
            continue;
        if (runShell(command + " true").status == 0)
            return command;
    }
    return {};
}

// Whether Wine has started the ping.exe of that count: a program its server holds.
bool pingRuns(const std::string& count)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string arguments = readFile(entry.path() / "cmdline");
        if (arguments.find("ping.exe") != std::string::npos && arguments.find(std::string("\0-n\0", 4) + count + '\0') != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

SandboxedServer::SandboxedServer(const std::filesystem::path& prefix, const std::string& inside)
    : m_folder(prefix.parent_path() / "sandbox")
{
    for (const char* program : { "unshare", "mount", "wine", "wineserver" })
        if (!installed(program)) {
            m_unavailable = std::string(program) + " is not installed";
            return;
        }
    const std::string unshare = namespaceCommand();
    if (unshare.empty()) {
        m_unavailable = "unshare can make no mount namespace here (neither as root nor in a user namespace)";
        return;
    }
    writeFile(m_folder / "sandbox-launcher.sh", LauncherStart + inside + LauncherEnd);
    // A count of its own, which tells its ping.exe from another sandbox's.
    const std::string count = std::to_string(100000 + ::getpid() % 100000);
    // exec: the launcher is this process's child, as a launcher is its desktop's.
    const std::string command = "exec " + unshare + " sh " + shellQuoted(m_folder / "sandbox-launcher.sh") + " " + shellQuoted(prefix) + " " + count + " >" + shellQuoted(m_folder / "launcher.log") + " 2>&1";
    m_launcher = ::popen(command.c_str(), "w");
    if (!m_launcher) {
        m_unavailable = "the launcher could not be started";
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    for (;;) {
        const std::string text = log();
        if (text.find("launcher up\n") != std::string::npos && pingRuns(count)) {
            m_running = true;
            return;
        }
        if (text.find("launcher ended\n") != std::string::npos || std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    end();
}

SandboxedServer::~SandboxedServer()
{
    end();
}

std::string SandboxedServer::log() const
{
    return readFile(m_folder / "launcher.log");
}

void SandboxedServer::end()
{
    if (m_launcher)
        ::pclose(m_launcher);
    m_launcher = nullptr;
    m_running = false;
}

} // namespace testing_support
