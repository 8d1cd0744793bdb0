#include "machine/registry/RegistryStore.h"

#include "machine/registry/RegistryBytes.h"
#include "machine/registry/RegistryReader.h"

#include "machine/files/FileReplace.h"
#include "machine/files/HostFile.h"
#include "machine/live/WineServer.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace machine {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    int release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Files this large are mapped rather than copied (see RegistryBytes).
constexpr off_t MapFrom = off_t(32) << 20;

// The whole file, with where its sections begin found a piece at a time, each piece scanned while it
// is still in the cache. A large file is mapped, and the pages its scan went through let go again.
std::shared_ptr<const RegistryBytes> readBytes(int fd, off_t sizeHint, registry_reader::SectionStarts& sections)
{
    constexpr std::size_t Piece = 1 << 16;
    const std::size_t hint = sizeHint > 0 ? static_cast<std::size_t>(sizeHint) : 0;
    sections.starts.reserve(hint / 128);
    if (sizeHint >= MapFrom)
        if (std::shared_ptr<RegistryBytes> mapped = RegistryBytes::map(fd, hint)) {
            for (std::size_t from = 0; from < hint; from += Piece)
                sections.scan(mapped->view(), from, std::min(hint, from + Piece));
            mapped->release();
            return mapped;
        }
    // Room for the last, empty read too, so that the bytes are never moved.
    std::shared_ptr<RegistryBytes> bytes = RegistryBytes::room(hint + Piece);
    std::size_t used = 0;
    for (;;) {
        if (bytes->capacity() - used < Piece)
            bytes->reserve(2 * bytes->capacity());
        ssize_t n = ::read(fd, bytes->writable() + used, Piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return nullptr;
        if (n == 0)
            break;
        bytes->resize(used + static_cast<std::size_t>(n));
        sections.scan(bytes->view(), used, used + static_cast<std::size_t>(n));
        used += static_cast<std::size_t>(n);
    }
    return bytes;
}

// The lock file takes the registry file's owner, group and mode, so that whoever may write the
// file may take the lock. One left by another user that this one may not write is still good for
// a lock: flock() needs only an open descriptor. A link planted at the lock's name is refused.
int openLock(const std::filesystem::path& lock, const std::filesystem::path& file, std::string& error)
{
    constexpr int Flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    for (int attempt = 0; attempt < 10; ++attempt) {
        int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | Flags, 0600);
        if (fd >= 0) {
            struct stat st{};
            if (::stat(file.c_str(), &st) == 0) {
                if (::fchown(fd, st.st_uid, st.st_gid) != 0)
                    (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
                ::fchmod(fd, st.st_mode & 0666);
            }
            return fd;
        }
        if (errno != EEXIST)
            break;
        fd = ::open(lock.c_str(), O_RDWR | Flags);
        if (fd < 0 && errno == EACCES)
            fd = ::open(lock.c_str(), O_RDONLY | Flags);
        if (fd >= 0) {
            struct stat st{};
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
                return fd;
            ::close(fd);
            errno = EINVAL;
            break;
        }
        if (errno != ENOENT) // gone between the two opens: try again
            break;
    }
    const int code = errno;
    error = "cannot open the lock file " + lock.string() + ": "
        + (code == ELOOP ? std::string("it is a link") : code == EINVAL ? std::string("it is not a file") : describeHostFileError(code));
    errno = code;
    return -1;
}

bool canWrite(const std::filesystem::path& path, int extraMode)
{
    struct stat st{};
    // Root passes access() for any file, so a file that nobody may write counts as read-only too.
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) && ::access(path.c_str(), W_OK | extraMode) == 0;
}

} // namespace

RegistryStore::RegistryStore(std::filesystem::path file)
    : m_file(std::move(file))
{
}

RegistryStore& RegistryStore::forFile(const std::filesystem::path& file)
{
    // Prefixes are read on several threads at once; each file has its own store.
    static std::mutex guard;
    static std::map<std::filesystem::path, std::unique_ptr<RegistryStore>> stores;
    std::lock_guard lock(guard);
    auto& slot = stores[file];
    if (!slot)
        slot = std::make_unique<RegistryStore>(file);
    return *slot;
}

// Beside the file that is written, so that two roots whose file is a link to one file share one lock.
std::filesystem::path RegistryStore::lockFile() const
{
    auto lock = replacementTarget(m_file);
    lock += ".pellomarch-lock";
    return lock;
}

RegistryStore::~RegistryStore()
{
    flush();
}

std::shared_ptr<const RegistryFile> RegistryStore::load(Status& status)
{
    struct stat st{};
    if (m_current && ::stat(m_file.c_str(), &st) == 0) {
        if (FileStamp::of(st) == m_stamp) {
            status = Status::Ok;
            return m_current;
        }
    }
    FileDescriptor fd(::open(m_file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        status = errno == ENOENT || errno == ENOTDIR ? Status::Missing : Status::AccessDenied;
        m_error = "cannot open " + m_file.string();
        return nullptr;
    }
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        status = Status::BadFile;
        m_error = m_file.string() + " is not a file";
        return nullptr;
    }
    Stamp stamp = FileStamp::of(st);
    if (m_current && stamp == m_stamp) {
        status = Status::Ok;
        return m_current;
    }
    registry_reader::SectionStarts sections;
    std::shared_ptr<const RegistryBytes> bytes = readBytes(fd.get(), st.st_size, sections);
    if (!bytes) {
        status = Status::BadFile;
        m_error = "cannot read " + m_file.string();
        return nullptr;
    }
    m_current.reset();
    auto read = RegistryFile::read(std::move(bytes), std::move(sections.starts), &m_error);
    if (!read) {
        status = Status::BadFile;
        m_error = m_file.string() + ", " + m_error;
        return nullptr;
    }
    m_current = std::make_shared<RegistryFile>(std::move(*read));
    m_stamp = stamp;
    // Changes not written yet are made again to the file as another process left it.
    for (const auto& change : m_pending)
        change(*m_current);
    status = Status::Ok;
    return m_current;
}

bool RegistryStore::writable() const
{
    return filesWritable() && !WineServer::isRunning(folder());
}

bool RegistryStore::filesWritable() const
{
    return canWrite(m_file, 0) && canWrite(folder(), X_OK);
}

std::filesystem::path RegistryStore::folder() const
{
    auto folder = m_file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

RegistryStore::Status RegistryStore::update(const std::function<bool(RegistryFile&)>& change)
{
    return commit(&change);
}

RegistryStore::Status RegistryStore::flush()
{
    return m_pending.empty() ? Status::Ok : commit(nullptr);
}

RegistryStore::Status RegistryStore::defer(std::function<bool(RegistryFile&)> change, bool& applied,
                                           std::optional<RemovedValue> removed)
{
    applied = false;
    // The disk is looked at once for a run of changes: the write looks again, under the lock, and
    // makes the run again on whatever another process wrote meanwhile.
    if (m_pending.empty() || !m_current) {
        Status status;
        if (!load(status))
            return status;
        // Checked now, so that a change reported done is not refused when it is written.
        if (m_pending.empty() && !writable())
            return Status::AccessDenied;
        if (!m_current->check(&m_error))
            return Status::BadFile;
    }
    // Made in place: the model is this process's view of the file, which every handle follows. A
    // change that returns false has changed nothing.
    bool recorded = false;
    if (removed && removed->in == m_current.get() && removed->found && m_current->valid(*removed->found))
        recorded = m_records.addValue(m_file, *m_current, *removed->found, removed->name);
    else if (removed)
        recorded = m_records.addValue(m_file, *m_current, removed->key, removed->name);
    applied = change(*m_current);
    if (applied)
        m_pending.push_back(std::move(change));
    else if (recorded)
        m_records.dropLast();
    return Status::Ok;
}

RegistryStore::Status RegistryStore::commit(const std::function<bool(RegistryFile&)>* change)
{
    Status status = Status::Ok;
    // Deferred changes that cannot be written are dropped, and this process sees the disk again.
    struct DropOnFailure {
        RegistryStore& store;
        Status& status;
        ~DropOnFailure()
        {
            if (status != Status::Ok && !store.m_pending.empty()) {
                store.m_pending.clear();
                store.m_records.clear();
                store.m_current.reset(); // it holds them: the next load reads the disk
            }
        }
    } drop{ *this, status };

    // A running server refuses before the lock is made, so that the refusal leaves the prefix as
    // it was; asked again under the lock, where it decides.
    if (WineServer::isRunning(m_file.has_parent_path() ? m_file.parent_path() : std::filesystem::path(".")))
        return status = Status::AccessDenied;
    FileDescriptor lock(openLock(lockFile(), m_file, m_error));
    if (lock.get() < 0)
        return status = errno == ENOENT || errno == ENOTDIR ? Status::Missing : Status::AccessDenied;
    while (::flock(lock.get(), LOCK_EX) != 0)
        if (errno != EINTR)
            return status = Status::WriteFailed;
    if (!writable())
        return status = Status::AccessDenied;
    removeLeftovers();

    auto current = load(status);
    if (!current)
        return status;
    if (!current->check(&m_error)) {
        m_error = m_file.string() + ", " + m_error;
        return status = Status::BadFile;
    }
    // A change of its own goes to a copy, kept only once it is written; deferred changes are in
    // the model already.
    std::shared_ptr<RegistryFile> next = m_current;
    if (change) {
        next = std::make_shared<RegistryFile>(*current);
        if (!(*change)(*next) && m_pending.empty())
            return status = Status::Ok;
    } else if (m_pending.empty()) {
        return status = Status::Ok;
    }
    // The journal holds a removal before the file does: after a crash it may keep a record of one
    // that was not written, never a removal without its record. Its records are flushed while the
    // new file is written and flushed, and the new file takes the old one's place once both are on
    // disk. A journal that cannot be written does not stop the change.
    std::jthread journal;
    if (!m_records.empty())
        journal = std::jthread([records = std::move(m_records)] { RemovalJournal().append(records); });
    m_records.clear();
    Stamp written;
    status = write(*next, written, [&journal] {
        if (journal.joinable())
            journal.join();
    });
    m_pending.clear();
    if (status == Status::Ok) {
        m_current = std::move(next);
        m_stamp = written;
    } else {
        m_current.reset();
    }
    return status;
}

void RegistryStore::removeLeftovers() const
{
    removeLeftoverTemporaries(replacementTarget(m_file).parent_path());
}

RegistryStore::Status RegistryStore::write(const RegistryFile& file, Stamp& written, const std::function<void()>& beforeRename)
{
    if (int error = replaceFile(m_file, file.pieces(), Links::Follow, beforeRename)) {
        m_error = "cannot write " + m_file.string() + ": " + describeHostFileError(error);
        return error == EACCES || error == EROFS || error == EPERM ? Status::AccessDenied : Status::WriteFailed;
    }
    struct stat st{};
    if (::stat(m_file.c_str(), &st) != 0)
        return Status::WriteFailed;
    written = FileStamp::of(st);
    return Status::Ok;
}

} // namespace machine
