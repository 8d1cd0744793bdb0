#include "machine/live/WineServer.h"

#include "machine/live/HostProcesses.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace machine {

namespace {

namespace processes = host_processes;

bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// As Wine names it: the device and inode of the prefix folder in hex.
std::string serverFolderName(const struct stat& prefix)
{
    char leaf[64];
    std::snprintf(leaf, sizeof leaf, "server-%llx-%llx", static_cast<unsigned long long>(prefix.st_dev),
                  static_cast<unsigned long long>(prefix.st_ino));
    return leaf;
}

std::vector<std::filesystem::path> lockFilesOf(const std::filesystem::path& prefix, const struct stat& st)
{
    const std::string leaf = serverFolderName(st);
    std::vector<std::filesystem::path> files;
    auto add = [&files](std::filesystem::path file) {
        if (std::find(files.begin(), files.end(), file) == files.end())
            files.push_back(std::move(file));
    };
    std::ifstream named(prefix / "wineserver");
    std::string name;
    if (named && std::getline(named, name) && isPlainName(name)) {
        add(std::filesystem::path("/tmp") / name / leaf / "lock");
        if (const char* temporary = std::getenv("TMPDIR"); temporary && *temporary == '/')
            add(std::filesystem::path(temporary) / name / leaf / "lock");
    }
    for (uid_t uid : { ::getuid(), st.st_uid })
        add(std::filesystem::path("/tmp") / (".wine-" + std::to_string(uid)) / leaf / "lock");
    return files;
}

// The process that holds a write lock on the file; nullopt where none does.
std::optional<pid_t> lockHolder(const std::filesystem::path& file)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    bool held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    if (!held)
        return std::nullopt;
    return std::max<pid_t>(lock.l_pid, 0);
}

bool isWineServer(pid_t pid)
{
    auto named = [](const std::filesystem::path& file) { return file.filename().string().starts_with("wineserver"); };
    if (std::optional<std::filesystem::path> exe = processes::link(pid, "exe"))
        return named(*exe);
    std::optional<std::vector<std::string>> words = processes::arguments(pid);
    return words && !words->empty() && named((*words)[0]);
}

// Where this process reaches the folder that a server works in: the same path, or one of the
// places a server beside it would use. Empty where the folder is only the server's to see. The
// folder is looked up as the server sees it, not by its working folder, which leaves it now and
// then (see serverFolderOf).
std::filesystem::path reachableFolder(pid_t pid, const std::filesystem::path& folder, const std::vector<std::filesystem::path>& locks)
{
    const std::filesystem::path theirs = processes::seenBy(pid, folder);
    if (processes::sameFile(folder, theirs))
        return folder;
    for (const std::filesystem::path& lock : locks)
        if (processes::sameFile(lock.parent_path(), theirs))
            return lock.parent_path();
    return {};
}

// The folder a server of the prefix works in, as it names it; nullopt where the process neither
// works in that folder nor keeps it open. While it loads or saves the registry files it works in
// the prefix, for as long as writing them takes, and keeps its own folder open to go back to.
std::optional<std::filesystem::path> serverFolderOf(pid_t pid, const std::string& leaf)
{
    const std::string own = "/proc/" + std::to_string(pid);
    // A few times, since it may go from one to the other between two looks, and a look at a
    // process that changes its working folder may find neither.
    for (int look = 0; look < 3; ++look) {
        if (std::optional<std::filesystem::path> folder = processes::link(pid, "cwd")) {
            if (folder->filename() == leaf)
                return folder;
            // At work in the folder of another prefix's server.
            if (folder->filename().string().starts_with("server-"))
                return std::nullopt;
        }
        // Stepped with an error code: the process may end meanwhile.
        std::error_code error;
        for (std::filesystem::directory_iterator fd(own + "/fd", error), end; !error && fd != end; fd.increment(error)) {
            const std::string name = "fd/" + fd->path().filename().string();
            if (std::optional<std::filesystem::path> open = processes::link(pid, name.c_str()); open && open->filename() == leaf)
                return open;
        }
        if (error && !std::filesystem::exists(own))
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> loaderBeside(pid_t pid)
{
    std::optional<std::filesystem::path> server = processes::link(pid, "exe");
    // The binary it names must be the one it runs: a server in another mount namespace may name
    // a file that is another, or none, here.
    if (!server || !server->is_absolute() || !processes::sameFile(*server, "/proc/" + std::to_string(pid) + "/exe"))
        return std::nullopt;
    // "wineserver64" has "wine64" beside it, "wineserver" has "wine".
    std::string name = server->filename().string();
    std::vector<std::string> candidates;
    if (name.starts_with("wineserver"))
        candidates.push_back("wine" + name.substr(10));
    for (const char* other : { "wine", "wine64" })
        if (candidates.empty() || candidates.front() != other)
            candidates.push_back(other);
    for (const std::string& candidate : candidates) {
        std::filesystem::path wine = server->parent_path() / candidate;
        struct stat info {};
        if (::stat(wine.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(wine.c_str(), X_OK) == 0)
            return wine;
    }
    return std::nullopt;
}

} // namespace

std::vector<std::filesystem::path> WineServer::lockFiles(const std::filesystem::path& prefix)
{
    struct stat st {};
    if (::stat(prefix.c_str(), &st) != 0)
        return {};
    return lockFilesOf(prefix, st);
}

std::optional<RunningServer> WineServer::find(const std::filesystem::path& prefix)
{
    struct stat st {};
    if (::stat(prefix.c_str(), &st) != 0)
        return std::nullopt;
    const std::vector<std::filesystem::path> locks = lockFilesOf(prefix, st);
    std::vector<RunningServer> found;
    for (const std::filesystem::path& lock : locks)
        if (std::optional<pid_t> pid = lockHolder(lock))
            found.push_back({ *pid, lock.parent_path() });
    const std::string leaf = serverFolderName(st);
    // A server holds the write lock on its folder's lock file while it runs, wherever that is.
    std::optional<std::vector<pid_t>> holders = processes::writeLockHolders();
    for (pid_t pid : holders ? *holders : processes::all()) {
        if (!isWineServer(pid))
            continue;
        std::optional<std::filesystem::path> folder = serverFolderOf(pid, leaf);
        if (!folder)
            continue;
        if (std::none_of(found.begin(), found.end(), [pid](const RunningServer& known) { return known.pid == pid; }))
            found.push_back({ pid, reachableFolder(pid, *folder, locks) });
    }
    if (found.empty())
        return std::nullopt;
    auto unreachable = std::find_if(found.begin(), found.end(), [](const RunningServer& server) { return !server.reachable(); });
    return unreachable != found.end() ? *unreachable : found.front();
}

bool WineServer::isRunning(const std::filesystem::path& prefix)
{
    return find(prefix).has_value();
}

std::optional<pid_t> WineServer::process(const std::filesystem::path& prefix)
{
    std::optional<RunningServer> server = find(prefix);
    return server ? std::optional<pid_t>(server->pid) : std::nullopt;
}

std::optional<ServerAccess> WineServer::access(const std::filesystem::path& prefix)
{
    std::optional<RunningServer> server = find(prefix);
    if (!server || !server->reachable() || server->pid <= 0)
        return std::nullopt;
    std::optional<std::filesystem::path> wine = loaderBeside(server->pid);
    if (!wine)
        return std::nullopt;
    return ServerAccess{ std::move(*wine), server->folder.parent_path().parent_path(), server->pid };
}

std::optional<std::filesystem::path> WineServer::loader(const std::filesystem::path& prefix)
{
    std::optional<ServerAccess> reached = access(prefix);
    return reached ? std::optional<std::filesystem::path>(std::move(reached->wine)) : std::nullopt;
}

} // namespace machine
