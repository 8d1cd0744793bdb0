#include "machine/live/ExchangeFolder.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace machine {

namespace {

constexpr std::string_view Name = "pellomarch-reg-";
// A folder still being made carries this before its name; a killed maker leaves it empty.
constexpr std::string_view Making = ".pellomarch-reg-";
constexpr time_t MakingAge = 60;

std::filesystem::path temporaryFolder()
{
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path() : folder;
}

int lockedFolder(const std::filesystem::path& folder, int how)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, how) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

} // namespace

ExchangeFolder::ExchangeFolder()
{
    const std::filesystem::path temporary = temporaryFolder();
    if (temporary.empty())
        return;
    std::string making = (temporary / (std::string(Making) + "XXXXXX")).string();
    if (!::mkdtemp(making.data()))
        return;
    m_lock = lockedFolder(making, LOCK_EX);
    const std::filesystem::path named = temporary / std::filesystem::path(making).filename().string().substr(1);
    // Never over a folder of that name that another command holds.
    if (m_lock < 0 || ::renameat2(AT_FDCWD, making.c_str(), AT_FDCWD, named.c_str(), RENAME_NOREPLACE) != 0) {
        std::error_code ec;
        std::filesystem::remove_all(making, ec);
        return;
    }
    m_path = named;
}

ExchangeFolder::~ExchangeFolder()
{
    std::error_code ec;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ec);
    if (m_lock >= 0)
        ::close(m_lock);
}

void ExchangeFolder::removeLeftovers()
{
    const std::filesystem::path temporary = temporaryFolder();
    std::error_code ec;
    if (temporary.empty())
        return;
    const time_t now = ::time(nullptr);
    for (const auto& entry : std::filesystem::directory_iterator(temporary, ec)) {
        const std::string leaf = entry.path().filename().string();
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
            continue;
        std::error_code removed;
        if (leaf.starts_with(Name)) {
            int fd = lockedFolder(entry.path(), LOCK_EX | LOCK_NB);
            if (fd < 0)
                continue;
            std::filesystem::remove_all(entry.path(), removed);
            ::close(fd);
        } else if (leaf.starts_with(Making) && now - info.st_mtime > MakingAge) {
            std::filesystem::remove_all(entry.path(), removed);
        }
    }
}

} // namespace machine
