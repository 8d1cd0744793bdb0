#include "machine/files/OpenFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace machine {

namespace {

int openFlags(FileAccess access, Creation creation, Links links)
{
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    flags |= access == FileAccess::ReadWrite ? O_RDWR : access == FileAccess::Write ? O_WRONLY : O_RDONLY;
    switch (creation) {
    case Creation::New: flags |= O_CREAT | O_EXCL; break;
    case Creation::Always: flags |= O_CREAT; break; // truncated once it is known to be a file
    case Creation::ExistingOrNew: flags |= O_CREAT; break;
    case Creation::Existing:
    case Creation::TruncateExisting: break;
    }
    if (links == Links::Refuse || creation == Creation::New)
        flags |= O_NOFOLLOW;
    return flags;
}

} // namespace

OpenFile::~OpenFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

OpenFile::OpenFile(OpenFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

std::optional<OpenFile> OpenFile::open(const std::filesystem::path& file, FileAccess access, Creation creation,
                                       Links links)
{
    // A folder cannot be opened for writing at all: EISDIR comes from open() itself then.
    OpenFile opened(::open(file.c_str(), openFlags(access, creation, links), 0666));
    if (opened.m_fd < 0) {
        if (errno == ENXIO) // a FIFO without a reader, opened for writing
            errno = NotARegularFile;
        return std::nullopt;
    }
    struct stat st {};
    int error = 0;
    if (::fstat(opened.m_fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = NotARegularFile;
    else if ((creation == Creation::Always || creation == Creation::TruncateExisting) && ::ftruncate(opened.m_fd, 0) != 0)
        error = errno;
    if (error) {
        errno = error;
        return std::nullopt;
    }
    // Blocking from here on: a regular file never waits, and the flag only confuses later users.
    ::fcntl(opened.m_fd, F_SETFL, ::fcntl(opened.m_fd, F_GETFL) & ~O_NONBLOCK);
    return opened;
}

bool OpenFile::read(void* buffer, std::size_t size, std::size_t& done)
{
    done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < size) {
        const ssize_t n = ::read(m_fd, out + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool OpenFile::write(const void* buffer, std::size_t size, std::size_t& done)
{
    done = 0;
    const auto* in = static_cast<const char*>(buffer);
    while (done < size) {
        const ssize_t n = ::write(m_fd, in + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool OpenFile::sync()
{
    return ::fsync(m_fd) == 0;
}

std::optional<std::uint64_t> OpenFile::size() const
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

bool OpenFile::close()
{
    const int fd = std::exchange(m_fd, -1);
    return fd < 0 || ::close(fd) == 0;
}

} // namespace machine
