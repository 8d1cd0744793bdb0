#include "machine/files/FileMove.h"

#include "machine/files/FileDescriptor.h"
#include "machine/files/FileReplace.h"
#include "machine/files/HostFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace machine {

namespace {

// The whole of `from` onto `to`; 0 or an errno.
int copyAll(int from, int to)
{
    std::array<char, 1 << 16> buffer;
    for (;;) {
        ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        for (ssize_t put = 0; put < got;) {
            ssize_t n = ::write(to, buffer.data() + put, static_cast<std::size_t>(got - put));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            put += n;
        }
    }
}

// Reads up to `size` bytes, fewer only at the end of the file; -1 on an error.
ssize_t readFull(int fd, char* buffer, std::size_t size)
{
    std::size_t used = 0;
    while (used < size) {
        ssize_t n = ::read(fd, buffer + used, size - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(used);
}

// Renames `from` to `to` where `to` is free; 0 or an errno (EEXIST where it is taken).
int renameToFreeName(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // The file system cannot rename without replacing (FUSE, as ntfs-3g): a hard link takes the new
    // name only where it is free, and a kill before the old one goes leaves one file at both.
    if (::link(from.c_str(), to.c_str()) == 0)
        return ::unlink(from.c_str()) == 0 ? 0 : errno;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    // Nor links (FAT): the name is looked at just before.
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// A move begun by a killed process, or by another one, is finished where its copy stands.
int finishedOrTaken(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (!sameFileBytes(from, to))
        return EEXIST;
    if (::unlink(from.c_str()) != 0)
        return errno;
    return flushFolder(from.parent_path());
}

int copyAcross(const std::filesystem::path& from, const std::filesystem::path& to)
{
    struct stat info {};
    FileDescriptor source(openRegularFile(from, Links::Refuse, &info));
    if (source.get() < 0)
        return errno;
    // A killed move leaves its copy in the folder it moved to, which is either of the two; where
    // the rename is a hard link, its copy may stay beside the file it became.
    removeLeftoverTemporaries(from.parent_path());
    removeLeftoverTemporaries(to.parent_path());
    std::optional<TemporaryFile> temp = createTemporaryFile(to.parent_path());
    if (!temp)
        return errno;
    int error = copyAll(source.get(), temp->fd);
    // As far as the file system keeps modes (ntfs-3g may not).
    if (!error)
        (void)::fchmod(temp->fd, info.st_mode & 0777);
    if (!error && ::fsync(temp->fd) != 0)
        error = errno;
    if (::close(temp->fd) != 0 && !error)
        error = errno;
    if (!error)
        error = renameToFreeName(temp->path, to);
    if (error) {
        ::unlink(temp->path.c_str());
        return error == EEXIST ? finishedOrTaken(from, to) : error;
    }
    if ((error = flushFolder(to.parent_path())))
        return error;
    if (::unlink(from.c_str()) != 0)
        return errno; // in both places, as a kill would leave it: a move made again finishes it
    return flushFolder(from.parent_path());
}

} // namespace

bool sameFileBytes(const std::filesystem::path& a, const std::filesystem::path& b)
{
    struct stat infoA {}, infoB {};
    FileDescriptor first(openRegularFile(a, Links::Refuse, &infoA));
    FileDescriptor second(openRegularFile(b, Links::Refuse, &infoB));
    if (first.get() < 0 || second.get() < 0 || infoA.st_size != infoB.st_size)
        return false;
    std::array<char, 1 << 16> bufferA, bufferB;
    for (;;) {
        ssize_t gotA = readFull(first.get(), bufferA.data(), bufferA.size());
        ssize_t gotB = readFull(second.get(), bufferB.data(), bufferB.size());
        if (gotA < 0 || gotA != gotB || !std::equal(bufferA.begin(), bufferA.begin() + gotA, bufferB.begin()))
            return false;
        if (gotA == 0)
            return true;
    }
}

int moveFileWhole(const std::filesystem::path& from, const std::filesystem::path& to)
{
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0)
        return errno;
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    const int renamed = renameToFreeName(from, to);
    if (renamed == 0) {
        const int error = flushFolder(from.parent_path());
        return error ? error : flushFolder(to.parent_path());
    }
    if (renamed == EEXIST)
        return finishedOrTaken(from, to);
    if (renamed != EXDEV)
        return renamed;
    if (!S_ISREG(info.st_mode))
        return S_ISLNK(info.st_mode) ? ELOOP : NotARegularFile;
    return copyAcross(from, to);
}

} // namespace machine
