/*
 * Replaces files so that their path leads to either the old content or the new, never to a
 * half-written file. The new bytes go to a temporary file in the target's folder, which is flushed
 * and renamed over the target before the folder itself is flushed. replaceFile fills such a file
 * and hands it to commitTemporaryFile; replaceWithFile puts an existing file through the same
 * commit. Temporary names carry their writer's process id, by which removeLeftoverTemporaries
 * finds those of dead processes.
 */
#include "machine/files/FileReplace.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace machine {

namespace {

constexpr std::string_view TempPrefix = ".pellomarch-";
constexpr std::string_view TempSuffix = ".tmp";
constexpr std::string_view LegacyLinkPrefix = ".lnk-";
constexpr size_t TempRandomDigits = 16;

// A bare name such as "notes.txt" has an empty parent path, which cannot be opened as a folder;
// "." stands for it.
std::filesystem::path folderOf(const std::filesystem::path& file)
{
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

std::string temporaryName()
{
    unsigned long long random = 0;
    if (::getrandom(&random, sizeof random, 0) != sizeof random) {
        // No entropy yet: the clock and a counter still make the name unlikely to be taken, and
        // the exclusive create settles the rest.
        static unsigned long long counter = 0;
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        random = static_cast<unsigned long long>(now.tv_nsec) * 0x9E3779B97F4A7C15ull + ++counter;
    }
    char name[64];
    // isTemporaryName expects exactly this form, with 16 padded lower-case hex digits. The two
    // must change together, or leftovers are no longer recognised.
    std::snprintf(name, sizeof name, "%.*s%d-%016llx%.*s", static_cast<int>(TempPrefix.size()), TempPrefix.data(),
                  static_cast<int>(::getpid()), random, static_cast<int>(TempSuffix.size()), TempSuffix.data());
    return name;
}

// The list is taken by value because a partial write shortens its views.
bool writeAll(int fd, std::vector<std::string_view> pieces)
{
    std::size_t next = 0;
    while (next < pieces.size()) {
        iovec vectors[IOV_MAX];
        int count = 0;
        for (std::size_t i = next; i < pieces.size() && count < IOV_MAX; ++i, ++count) {
            vectors[count].iov_base = const_cast<char*>(pieces[i].data());
            vectors[count].iov_len = pieces[i].size();
        }
        ssize_t n = ::writev(fd, vectors, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        auto written = static_cast<std::size_t>(n);
        // Passes the pieces written whole, then cuts the front off one written in part: of pieces
        // of 4 and 6 bytes with 7 written, the last 3 remain. The >= also passes empty pieces, on
        // which the loop would otherwise never end.
        while (next < pieces.size() && written >= pieces[next].size())
            written -= pieces[next++].size();
        if (written)
            pieces[next].remove_prefix(written);
    }
    return true;
}

// Owner and group first: changing them may clear the set-id bits that the mode then restores.
void takeMetadataOf(int fd, const std::filesystem::path& target)
{
    // Only a regular file at the target hands on its owner and mode. Otherwise the mode is that of
    // a newly created file, in place of the 0600 the temporary file began with.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        ::fchmod(fd, 0666 & ~creationMask());
    }
}

} // namespace

// A rename changes the folder, not the file, so it is the folder that must be flushed for the new
// name to last through a power cut.
int flushFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // errno is kept before close can change it.
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// rename replaces a link itself, not the file it names, so a link to be followed is resolved
// first.
std::filesystem::path replacementTarget(const std::filesystem::path& file, Links links)
{
    struct stat st {};
    if (links == Links::Refuse || ::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return file;
    std::error_code ec;
    std::filesystem::path target = std::filesystem::weakly_canonical(file, ec);
    return ec ? file : target; // a loop of links: replaced as it stands
}

// A decimal number without leading zeros at the start of `text`, consumed; nullopt if none.
std::optional<long long> takeNumber(std::string_view& text, size_t maxDigits)
{
    // Reads one digit beyond the limit, so that a number too long is refused rather than cut in
    // two: with a limit of 10, 11 digits fail. `text` is left whole on failure.
    size_t digits = 0;
    long long value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < maxDigits + 1)
        value = value * 10 + (text[digits++] - '0');
    if (digits == 0 || digits > maxDigits || (digits > 1 && text[0] == '0'))
        return std::nullopt;
    text.remove_prefix(digits);
    return value;
}

// Strict about every character, because removeLeftoverTemporaries deletes what passes here.
// `writer` may be null and is set only on a match.
bool isTemporaryName(std::string_view name, pid_t* writer)
{
    if (!name.ends_with(TempSuffix))
        return false;
    name.remove_suffix(TempSuffix.size());
    // Earlier versions named the link writer's files ".lnk-<pid>-<counter>.tmp".
    const bool legacy = name.starts_with(LegacyLinkPrefix);
    if (!legacy && !name.starts_with(TempPrefix))
        return false;
    name.remove_prefix(legacy ? LegacyLinkPrefix.size() : TempPrefix.size());
    std::optional<long long> pid = takeNumber(name, 10);
    // kill takes 0 as the caller's own process group, so 0 must not pass as a writer.
    if (!pid || *pid == 0 || *pid > INT_MAX || !name.starts_with('-'))
        return false;
    name.remove_prefix(1);
    if (legacy) {
        if (!takeNumber(name, 10) || !name.empty())
            return false;
    } else {
        if (name.size() != TempRandomDigits)
            return false;
        for (char c : name)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                return false;
    }
    if (writer)
        *writer = static_cast<pid_t>(*pid);
    return true;
}

// Signal 0 sends nothing and only asks whether the process exists. Where a dead writer's id has
// gone to a new process, its file stays until a later call.
void removeLeftoverTemporaries(const std::filesystem::path& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        pid_t writer = 0;
        // This process's own files may be in use at this moment, so they stay.
        if (!isTemporaryName(entry->d_name, &writer) || writer == self)
            continue;
        // EPERM means a live process of another user.
        if (::kill(writer, 0) != 0 && errno == ESRCH)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// The caller owns the open descriptor and the file, and finds the reason for a failure in errno.
std::optional<TemporaryFile> createTemporaryFile(const std::filesystem::path& folder)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        TemporaryFile temp;
        temp.path = folder / temporaryName();
        // O_EXCL refuses a name that exists, even as a link, and the loop then tries another. Mode
        // 0600 keeps the content from other users until the final mode is set.
        temp.fd = ::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (temp.fd >= 0)
            return temp;
        if (errno != EEXIST)
            return std::nullopt;
    }
    errno = EEXIST;
    return std::nullopt;
}

// The empty file stays and holds its name; the caller has to rename or remove it.
std::optional<std::filesystem::path> createEmptyTemporaryFile(const std::filesystem::path& folder)
{
    std::optional<TemporaryFile> temp = createTemporaryFile(folder);
    if (!temp)
        return std::nullopt;
    ::close(temp->fd);
    return temp->path;
}

// Takes over the descriptor and closes it whether or not the commit succeeds; an error up to the
// rename also removes the temporary file.
int commitTemporaryFile(TemporaryFile& temp, const std::filesystem::path& target, const std::function<int()>& beforeRename)
{
    // Needs the open descriptor, and comes before fsync so that the flush covers owner and mode
    // too.
    takeMetadataOf(temp.fd, target);
    int error = ::fsync(temp.fd) == 0 ? 0 : errno;
    if (::close(temp.fd) != 0 && !error)
        error = errno;
    temp.fd = -1;
    // Runs when the new bytes are flushed and the target is still untouched; a result other than 0
    // calls the replacement off.
    if (!error && beforeRename)
        error = beforeRename();
    if (!error && ::rename(temp.path.c_str(), target.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlink(temp.path.c_str());
        return error;
    }
    // An error from here comes after the rename: the target already has its new content.
    return flushFolder(folderOf(target));
}

int replaceFile(const std::filesystem::path& file, const std::vector<std::string_view>& pieces, Links links,
                const std::function<int()>& beforeRename)
{
    const std::filesystem::path target = replacementTarget(file, links);
    // Made beside the resolved target, since rename cannot cross file systems.
    std::optional<TemporaryFile> temp = createTemporaryFile(folderOf(target));
    if (!temp)
        return errno;
    if (!writeAll(temp->fd, pieces)) {
        const int error = errno;
        ::close(temp->fd);
        ::unlink(temp->path.c_str());
        return error;
    }
    return commitTemporaryFile(*temp, target, beforeRename);
}

int replaceFile(const std::filesystem::path& file, std::string_view bytes, Links links)
{
    return replaceFile(file, std::vector<std::string_view>{bytes}, links);
}

int replaceWithFile(const std::filesystem::path& replacement, const std::filesystem::path& file, Links links)
{
    const std::filesystem::path target = replacementTarget(file, links);
    struct stat old {};
    // Unlike replaceFile, this requires the target to exist.
    if (::stat(target.c_str(), &old) != 0)
        return errno;
    // O_NONBLOCK keeps the open from waiting for a reader where the path is a FIFO; O_NOFOLLOW
    // refuses a link.
    TemporaryFile temp{::open(replacement.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC), replacement};
    if (temp.fd < 0)
        return errno;
    struct stat mine {}, folder {};
    if (::fstat(temp.fd, &mine) != 0 || !S_ISREG(mine.st_mode)) {
        ::close(temp.fd);
        return S_ISDIR(mine.st_mode) ? EISDIR : NotARegularFile;
    }
    // Across devices the bytes are read into memory and written beside the target; the replacement
    // is removed only once that has succeeded.
    if (::stat(folderOf(target).c_str(), &folder) == 0 && folder.st_dev != mine.st_dev) {
        ::close(temp.fd);
        std::optional<std::string> bytes = readHostFile(replacement, SIZE_MAX, Links::Refuse);
        if (!bytes)
            return errno;
        if (int error = replaceFile(target, *bytes, Links::Refuse))
            return error;
        ::unlink(replacement.c_str());
        return 0;
    }
    return commitTemporaryFile(temp, target);
}

int renameFile(const std::filesystem::path& from, const std::filesystem::path& to, bool replace, bool flush)
{
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0)
        return errno;
    struct stat existing {};
    // stat follows links, so a link to a folder is refused too, although rename itself would
    // replace the link.
    if (::stat(to.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode) && !S_ISDIR(st.st_mode))
        return EISDIR;
    // Temporary files are created with mode 0600; one that gets its lasting name here takes the
    // mode of an ordinary new file.
    if (S_ISREG(st.st_mode) && isTemporaryName(from.filename().string()))
        ::chmod(from.c_str(), 0666 & ~creationMask());
    // RENAME_NOREPLACE checks and renames in one step, so no file created in between can be
    // overwritten; a taken name gives EEXIST.
    const int result = replace ? ::rename(from.c_str(), to.c_str())
                               : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (result != 0)
        return errno;
    return flush ? flushFolder(folderOf(to)) : 0;
}

} // namespace machine
