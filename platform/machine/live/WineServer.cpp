#include "machine/live/WineServer.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace machine {

namespace {

bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

std::vector<std::filesystem::path> WineServer::lockFiles(const std::filesystem::path& prefix)
{
    std::vector<std::filesystem::path> files;
    struct stat st{};
    if (::stat(prefix.c_str(), &st) != 0)
        return files;
    char leaf[64];
    std::snprintf(leaf, sizeof leaf, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));

    std::ifstream named(prefix / "wineserver");
    std::string name;
    if (named && std::getline(named, name) && isPlainName(name))
        files.push_back(std::filesystem::path("/tmp") / name / leaf / "lock");
    for (uid_t uid : { ::getuid(), st.st_uid }) {
        auto file = std::filesystem::path("/tmp") / (".wine-" + std::to_string(uid)) / leaf / "lock";
        if (files.empty() || files.back() != file)
            files.push_back(file);
    }
    return files;
}

bool WineServer::isRunning(const std::filesystem::path& prefix)
{
    return process(prefix).has_value();
}

std::optional<pid_t> WineServer::process(const std::filesystem::path& prefix)
{
    for (const auto& file : lockFiles(prefix)) {
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct flock lock{};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        bool held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
        ::close(fd);
        if (held)
            return lock.l_pid;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> WineServer::loader(const std::filesystem::path& prefix)
{
    std::optional<pid_t> pid = process(prefix);
    if (!pid || *pid <= 0)
        return std::nullopt;
    std::error_code ec;
    std::filesystem::path server = std::filesystem::read_symlink("/proc/" + std::to_string(*pid) + "/exe", ec);
    if (ec || !server.is_absolute())
        return std::nullopt;
    // "wineserver64" has "wine64" beside it, "wineserver" has "wine".
    std::string name = server.filename().string();
    std::vector<std::string> candidates;
    if (name.starts_with("wineserver"))
        candidates.push_back("wine" + name.substr(10));
    for (const char* other : {"wine", "wine64"})
        if (candidates.empty() || candidates.front() != other)
            candidates.push_back(other);
    for (const std::string& candidate : candidates) {
        std::filesystem::path wine = server.parent_path() / candidate;
        struct stat info{};
        if (::stat(wine.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(wine.c_str(), X_OK) == 0)
            return wine;
    }
    return std::nullopt;
}

} // namespace machine
