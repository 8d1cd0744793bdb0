#include "machine/files/HostFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace machine {

int openRegularFile(const std::filesystem::path& file, Links links, struct stat* info)
{
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == Links::Refuse)
        flags |= O_NOFOLLOW;
    const int fd = ::open(file.c_str(), flags);
    if (fd < 0)
        return -1;
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = NotARegularFile;
    if (error) {
        ::close(fd);
        errno = error;
        return -1;
    }
    if (info)
        *info = st;
    return fd;
}

std::optional<std::string> readRest(int fd, std::size_t maxBytes)
{
    struct stat st {};
    std::size_t hint = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    if (hint > maxBytes) {
        errno = EFBIG;
        return std::nullopt;
    }
    // One byte beyond the size seen, so that the usual file is read in one call and its end seen
    // in the next.
    std::string out(hint < maxBytes ? hint + 1 : maxBytes, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == out.size()) {
            if (out.size() >= maxBytes) {
                // Full: the file has grown past the cap unless it ends here.
                char probe;
                ssize_t n;
                while ((n = ::read(fd, &probe, 1)) < 0 && errno == EINTR) {
                }
                if (n < 0)
                    return std::nullopt;
                if (n > 0) {
                    errno = EFBIG;
                    return std::nullopt;
                }
                break;
            }
            out.resize(std::min(maxBytes, std::max<std::size_t>(out.size() * 2, 4096)));
        }
        const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    out.resize(used);
    return out;
}

std::optional<std::string> readHostFile(const std::filesystem::path& file, std::size_t maxBytes, Links links)
{
    const int fd = openRegularFile(file, links);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> bytes = readRest(fd, maxBytes);
    const int error = errno;
    ::close(fd);
    errno = error;
    return bytes;
}

std::optional<std::filesystem::path> programFile()
{
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::nullopt;
    return self;
}

mode_t creationMask()
{
    // Read, not set and restored: umask() would change it for every thread meanwhile.
    FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return 022;
    char line[256];
    unsigned mask = 022;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "Umask: %o", &mask) == 1)
            break;
    std::fclose(status);
    return static_cast<mode_t>(mask);
}

std::string describeHostFileError(int error)
{
    if (error == NotARegularFile)
        return "not a regular file";
    if (error == EFBIG)
        return "too large";
    return std::strerror(error);
}

} // namespace machine
