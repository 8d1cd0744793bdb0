#include "machine/hive/HiveJournal.h"

#include "machine/files/FileReplace.h"
#include "machine/root/UserFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace machine {

namespace {

std::string keyOf(const struct stat& folder, const std::filesystem::path& hive)
{
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%llx-%llx-", static_cast<unsigned long long>(folder.st_dev),
                  static_cast<unsigned long long>(folder.st_ino));
    std::string name = hive.filename().string();
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return prefix + name;
}

int syncWrite(int fd, const std::string& text)
{
    if (::ftruncate(fd, 0) != 0)
        return errno;
    if (::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
        return errno ? errno : EIO;
    return ::fdatasync(fd) == 0 ? 0 : errno;
}

} // namespace

std::filesystem::path HiveJournal::stateFolder()
{
    std::filesystem::path state = user_folders::stateHome();
    return state.empty() ? state : state / "pellomarch" / "hives";
}

std::optional<HiveJournal> HiveJournal::lock(const std::filesystem::path& hive, Wait wait)
{
    const std::filesystem::path hiveFolder = hive.parent_path();
    struct stat folder {};
    if (::stat(hiveFolder.c_str(), &folder) != 0)
        return std::nullopt;
    const std::filesystem::path state = stateFolder();
    std::error_code ec;
    std::filesystem::create_directories(state, ec);
    if (ec) {
        errno = ec.value();
        return std::nullopt;
    }
    std::filesystem::path file = state / keyOf(folder, hive);
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return std::nullopt;
    while (::flock(fd, wait == Wait::Yes ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            int error = errno;
            ::close(fd);
            errno = error;
            return std::nullopt;
        }
    }
    HiveJournal journal(fd, std::move(file), hiveFolder);
    journal.removeLeftovers();
    return journal;
}

HiveJournal::HiveJournal(int fd, std::filesystem::path file, std::filesystem::path hiveFolder)
    : m_fd(fd)
    , m_file(std::move(file))
    , m_hiveFolder(std::move(hiveFolder))
{
}

HiveJournal::HiveJournal(HiveJournal&& other) noexcept
    : m_fd(other.m_fd)
    , m_file(std::move(other.m_file))
    , m_hiveFolder(std::move(other.m_hiveFolder))
{
    other.m_fd = -1;
}

HiveJournal::~HiveJournal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The lock is ours, so a writer the journal names has ended: what it made is left over.
void HiveJournal::removeLeftovers()
{
    char text[32] = {};
    ssize_t n = ::pread(m_fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return;
    char* end = nullptr;
    long writer = std::strtol(text, &end, 10);
    if (writer <= 0 || end == text)
        return;
    if (DIR* dir = ::opendir(m_hiveFolder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            pid_t maker = 0;
            if (isTemporaryName(entry->d_name, &maker) && maker == writer)
                ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
        ::closedir(dir);
    }
    clear();
}

int HiveJournal::recordWriter()
{
    return syncWrite(m_fd, std::to_string(::getpid()) + "\n");
}

int HiveJournal::clear()
{
    return syncWrite(m_fd, "");
}

} // namespace machine
