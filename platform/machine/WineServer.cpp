#include "machine/WineServer.h"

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
            return true;
    }
    return false;
}

} // namespace machine
