#include "machine/live/RegistryHelper.h"

#include "machine/live/HostCommand.h"
#include "machine/live/RegistryHelperProtocol.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace machine {

namespace {

using Clock = std::chrono::steady_clock;

// As long as Wine's registry tool is given: a Wine that has to start its services first.
constexpr std::chrono::seconds Limit{30};
// How long a helper waits for the next request before it ends.
constexpr const char* IdleMilliseconds = "2000";
constexpr const char* ProgramName = "pellomarch-registry.exe";

int remaining(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Waits until `fd` is ready for `events`, the deadline passes or the process `pid` has ended (a
// program that Wine started meanwhile may hold our pipe open after it); its status then in `ended`.
bool ready(int fd, short events, Clock::time_point deadline, pid_t pid, std::optional<int>& ended)
{
    for (;;) {
        pollfd entry { fd, events, 0 };
        int polled = ::poll(&entry, 1, std::min(remaining(deadline), 100));
        if (polled > 0)
            return true;
        if (polled < 0 && errno != EINTR)
            return false;
        int status = 0;
        if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
            ended = status;
            return false;
        }
        if (Clock::now() >= deadline)
            return false;
    }
}

// A write to a helper that has ended fails with EPIPE, not with the signal that would end us.
class PipeSignalHeld {
public:
    PipeSignalHeld()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_before);
    }
    ~PipeSignalHeld()
    {
        sigset_t pending;
        sigpending(&pending);
        if (!m_wasPending && sigismember(&pending, SIGPIPE)) {
            const timespec now {};
            sigtimedwait(&m_pipe, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
    }

private:
    sigset_t m_pipe, m_before;
    bool m_wasPending = false;
};

bool writeAll(int fd, std::string_view bytes, Clock::time_point deadline, pid_t pid, std::optional<int>& ended)
{
    PipeSignalHeld held;
    while (!bytes.empty()) {
        if (!ready(fd, POLLOUT, deadline, pid, ended))
            return false;
        ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

bool readAll(int fd, char* to, std::size_t size, Clock::time_point deadline, pid_t pid, std::optional<int>& ended)
{
    while (size) {
        if (!ready(fd, POLLIN, deadline, pid, ended))
            return false;
        ssize_t got = ::read(fd, to, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        to += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool readFramed(int fd, std::string& out, Clock::time_point deadline, pid_t pid, std::optional<int>& ended)
{
    unsigned char size[4];
    if (!readAll(fd, reinterpret_cast<char*>(size), 4, deadline, pid, ended))
        return false;
    out.resize(size[0] | size[1] << 8 | size[2] << 16 | std::size_t(size[3]) << 24);
    return readAll(fd, out.data(), out.size(), deadline, pid, ended);
}

bool isProgram(const std::filesystem::path& file)
{
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::filesystem::path> installedProgram()
{
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec)
        return std::nullopt;
    // bin/ beside libexec/ where installed; a few folders deeper in the build tree.
    for (int up = 0; up < 4 && !folder.empty(); ++up, folder = folder.parent_path()) {
        std::filesystem::path candidate = folder / "libexec" / "pellomarch" / ProgramName;
        if (isProgram(candidate))
            return candidate;
        if (folder == folder.root_path())
            break;
    }
    return std::nullopt;
}

std::vector<std::shared_ptr<RegistryHelper>>& kept()
{
    static std::vector<std::shared_ptr<RegistryHelper>> helpers;
    return helpers;
}

} // namespace

std::optional<std::filesystem::path> RegistryHelper::program()
{
    if (const char* named = std::getenv("PELLOMARCH_REGISTRY_HELPER")) {
        if (!*named || !isProgram(named))
            return std::nullopt;
        return std::filesystem::path(named);
    }
    static const std::optional<std::filesystem::path> installed = installedProgram();
    return installed;
}

std::shared_ptr<RegistryHelper> RegistryHelper::forServer(const Reach& reach)
{
    auto& helpers = kept();
    // What a parent started is the parent's: its pipes are shared with it. A helper of a server
    // that ended has ended with it.
    std::erase_if(helpers, [&reach](const std::shared_ptr<RegistryHelper>& helper) {
        return helper->m_owner != ::getpid() || (helper->m_reach.prefix == reach.prefix && helper->m_reach.server != reach.server);
    });
    for (const std::shared_ptr<RegistryHelper>& helper : helpers)
        if (helper->m_reach == reach)
            return helper;
    std::shared_ptr<RegistryHelper> made(new RegistryHelper(reach));
    made->m_owner = ::getpid();
    helpers.push_back(made);
    return made;
}

bool RegistryHelper::start()
{
    std::optional<std::filesystem::path> helper = program();
    if (!helper)
        return false;
    std::optional<PipedProcess> started = startPiped({ m_reach.wine.string(), helper->string(), IdleMilliseconds },
                                                     { { "WINEPREFIX", m_reach.prefix.string() },
                                                       // Debian's Wine looks for the server's folder under TMPDIR,
                                                       // and starts a second server where it finds none.
                                                       { "TMPDIR", m_reach.temporaryFolder.string() },
                                                       { "WINEDEBUG", "-all" } });
    if (!started)
        return false;
    m_pid = started->pid;
    m_input = started->input;
    m_output = started->output;
    std::string hello(registry_helper::HelloSize, '\0');
    if (readAll(m_output, hello.data(), hello.size(), Clock::now() + Limit, m_pid, m_ended) && registry_helper::isHello(hello))
        return true;
    end();
    return false;
}

void RegistryHelper::end()
{
    if (m_input >= 0)
        ::close(m_input);
    if (m_output >= 0)
        ::close(m_output);
    m_input = m_output = -1;
    if (m_pid > 0 && m_owner == ::getpid() && !m_ended) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
    m_ended.reset();
}

bool RegistryHelper::endedIdle()
{
    // Its output has ended, or it has: it is ending, if it has not.
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (!m_ended && m_pid > 0) {
        int status = 0;
        pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid)
            m_ended = status;
        else if ((done < 0 && errno != EINTR) || Clock::now() >= deadline)
            return false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!m_ended)
        return false;
    m_pid = -1;
    return WIFEXITED(*m_ended) && WEXITSTATUS(*m_ended) == registry_helper::EndedIdle;
}

RegistryHelper::Exchange RegistryHelper::exchange(const std::string& request, std::string& answer)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        // One that has ended since took nothing of this request.
        if (m_pid > 0 && !m_ended)
            if (int status = 0; ::waitpid(m_pid, &status, WNOHANG) == m_pid)
                m_ended = status;
        if (m_ended)
            end();
        if (m_pid <= 0 && !start())
            return Exchange::NotStarted;
        const auto deadline = Clock::now() + Limit;
        if (writeAll(m_input, request, deadline, m_pid, m_ended) && readFramed(m_output, answer, deadline, m_pid, m_ended))
            return Exchange::Answered;
        // One that ended for want of requests took none: a new one is asked.
        const bool idle = endedIdle();
        end();
        if (!idle)
            return Exchange::Lost;
    }
    return Exchange::Lost;
}

RegistryHelper::~RegistryHelper()
{
    if (m_input >= 0)
        ::close(m_input);
    if (m_output >= 0)
        ::close(m_output);
    // Its input has ended, so it ends by itself: it is not waited for.
    if (m_pid > 0 && m_owner == ::getpid() && !m_ended)
        ::waitpid(m_pid, nullptr, WNOHANG);
}

} // namespace machine
