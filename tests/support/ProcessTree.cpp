#include "ProcessTree.h"

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testing_support {

namespace {

// A file of /proc read with plain reads: one of a process that ends meanwhile fails with ESRCH,
// which a stream would throw.
std::string procFile(pid_t pid, const char* name)
{
    std::string text;
    int fd = ::open(("/proc/" + std::to_string(pid) + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return text;
}

// The children of every thread of the process.
std::vector<pid_t> childrenOf(pid_t pid)
{
    std::vector<pid_t> out;
    DIR* tasks = ::opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (!tasks)
        return out;
    while (dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::istringstream children(procFile(pid, ("task/" + std::string(entry->d_name) + "/children").c_str()));
        for (pid_t child = 0; children >> child;)
            out.push_back(child);
    }
    ::closedir(tasks);
    return out;
}

std::string commandLine(pid_t pid)
{
    std::string text = procFile(pid, "cmdline");
    for (char& c : text)
        if (c == '\0')
            c = ' ';
    return text;
}

} // namespace

std::vector<pid_t> descendantsOf(pid_t root)
{
    std::vector<pid_t> found { root };
    for (std::size_t i = 0; i < found.size(); ++i)
        for (pid_t child : childrenOf(found[i]))
            found.push_back(child);
    found.erase(found.begin());
    return found;
}

std::optional<pid_t> waitForDescendant(pid_t root, const std::function<bool(const std::string&)>& picks,
                                       std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        for (pid_t pid : descendantsOf(root))
            if (picks(commandLine(pid)))
                return pid;
        siginfo_t info {};
        if (::waitid(P_PID, static_cast<id_t>(root), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == root)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

void killTree(pid_t root)
{
    ::kill(root, SIGSTOP);
    // Stopped as they are found, so that none starts another meanwhile.
    std::vector<pid_t> below = descendantsOf(root);
    for (pid_t pid : below)
        ::kill(pid, SIGSTOP);
    for (pid_t pid : descendantsOf(root))
        ::kill(pid, SIGKILL);
    for (pid_t pid : below)
        ::kill(pid, SIGKILL);
    ::kill(root, SIGKILL);
}

} // namespace testing_support
