#include "machine/hive/HiveJournal.h"

#include "machine/files/FileReplace.h"
#include "machine/root/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

// The folder in which a write of the hive makes its temporary file and renames it.
std::filesystem::path writtenFolder(const std::filesystem::path& hive)
{
    std::filesystem::path folder = replacementTarget(hive).parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// The folders whose lock this thread holds: another descriptor of the same folder would wait on
// that lock for ever.
thread_local std::vector<std::pair<dev_t, ino_t>> heldHere;

bool heldByThisThread(const struct stat& folder)
{
    return std::find(heldHere.begin(), heldHere.end(), std::pair(folder.st_dev, folder.st_ino)) != heldHere.end();
}

bool lockFolder(int fd, const struct stat& folder, int how)
{
    if (heldByThisThread(folder)) {
        errno = EDEADLK;
        return false;
    }
    while (::flock(fd, how) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// Closes what is open, keeps errno and says why where asked to.
std::nullopt_t failed(std::string* error, const std::string& why, int first, int second = -1)
{
    const int code = errno;
    if (error)
        *error = why + ": " + describeHostFileError(code);
    for (int fd : {first, second})
        if (fd >= 0)
            ::close(fd);
    errno = code;
    return std::nullopt;
}

} // namespace

std::filesystem::path HiveJournal::stateFolder()
{
    std::filesystem::path state = user_folders::stateHome();
    return state.empty() ? state : state / "pellomarch" / "hives";
}

std::optional<HiveJournal> HiveJournal::lock(const std::filesystem::path& hive, Wait wait, std::string* error)
{
    const std::filesystem::path hiveFolder = writtenFolder(hive);
    const int folderFd = ::open(hiveFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    struct stat folder {};
    if (folderFd < 0 || ::fstat(folderFd, &folder) != 0
        || !lockFolder(folderFd, folder, wait == Wait::Yes ? LOCK_EX : LOCK_EX | LOCK_NB))
        return failed(error, "cannot lock the folder " + hiveFolder.string() + " of " + hive.string(), folderFd);
    const std::filesystem::path state = stateFolder();
    std::error_code ec;
    std::filesystem::create_directories(state, ec);
    if (ec || state.empty()) {
        errno = ec ? ec.value() : ENOENT;
        return failed(error, "cannot make the folder " + state.string() + " for the note of the change of " + hive.string(),
                      folderFd);
    }
    std::filesystem::path file = state / keyOf(folder, hive);
    const int noteFd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (noteFd < 0)
        return failed(error, "cannot open " + file.string() + ", the note of the change of " + hive.string(), folderFd);
    HiveJournal journal(folderFd, noteFd, std::move(file), hiveFolder);
    journal.m_device = folder.st_dev;
    journal.m_inode = folder.st_ino;
    heldHere.emplace_back(folder.st_dev, folder.st_ino);
    journal.removeLeftovers();
    return journal;
}

std::optional<HiveJournal::Shared> HiveJournal::share(const std::filesystem::path& hive)
{
    const int fd = ::open(writtenFolder(hive).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    struct stat folder {};
    if (fd < 0 || ::fstat(fd, &folder) != 0 || !lockFolder(fd, folder, LOCK_SH))
        return failed(nullptr, "", fd);
    return Shared(fd);
}

HiveJournal::Shared::~Shared()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

HiveJournal::HiveJournal(int folderFd, int noteFd, std::filesystem::path file, std::filesystem::path hiveFolder)
    : m_folderFd(folderFd)
    , m_fd(noteFd)
    , m_file(std::move(file))
    , m_hiveFolder(std::move(hiveFolder))
{
}

HiveJournal::HiveJournal(HiveJournal&& other) noexcept
    : m_folderFd(other.m_folderFd)
    , m_device(other.m_device)
    , m_inode(other.m_inode)
    , m_fd(other.m_fd)
    , m_file(std::move(other.m_file))
    , m_hiveFolder(std::move(other.m_hiveFolder))
{
    other.m_folderFd = -1;
    other.m_fd = -1;
}

HiveJournal::~HiveJournal()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_folderFd >= 0) {
        ::close(m_folderFd);
        if (auto held = std::find(heldHere.begin(), heldHere.end(), std::pair(m_device, m_inode)); held != heldHere.end())
            heldHere.erase(held);
    }
}

// The lock is ours, so no writer is at work in the folder: a writer the note names has ended,
// whatever process has its id now.
void HiveJournal::removeLeftovers()
{
    char text[32] = {};
    ssize_t n = ::pread(m_fd, text, sizeof text - 1, 0);
    char* end = nullptr;
    long writer = n > 0 ? std::strtol(text, &end, 10) : 0;
    if (writer > 0 && end != text) {
        if (DIR* dir = ::opendir(m_hiveFolder.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                pid_t maker = 0;
                if (isTemporaryName(entry->d_name, &maker) && maker == writer)
                    ::unlinkat(::dirfd(dir), entry->d_name, 0);
            }
            ::closedir(dir);
        }
    }
    // Another user's writer, or one of another state folder, noted itself elsewhere.
    removeLeftoverTemporaries(m_hiveFolder);
    if (n > 0)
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
