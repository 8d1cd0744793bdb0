/*
 * Keeps a registry file in memory in step with the one on disk, which other processes may change.
 * Loading compares a stamp of the file's metadata and parses again only when it differs. Two
 * states are held: m_disk is the file as last read or written, and m_current is that plus the
 * deferred changes in m_pending, which are replayed after a reload. Writing goes through commit,
 * which takes a lock file, loads the latest state, applies the changes to a copy and replaces the
 * file by renaming a finished temporary one over it.
 */
#include "machine/RegistryStore.h"

#include "machine/WineServer.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace machine {

namespace {

// Owns one descriptor and closes it at the end of its scope; -1 means none. Copying is ruled out
// because two owners would close the same number twice.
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
    // Gives up ownership, so the caller can close the descriptor itself and look at the result.
    int release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool readAll(int fd, std::string& out, off_t sizeHint)
{
    out.clear();
    // One byte more than expected lets the end show without growing the buffer: for 100 bytes the
    // buffer has 101, the first read can fill 100 and the next returns 0.
    out.resize(sizeHint > 0 ? static_cast<std::size_t>(sizeHint) + 1 : 4096);
    std::size_t used = 0;
    for (;;) {
        // A read into a full buffer would ask for 0 bytes and look like the end of the file.
        if (used == out.size())
            out.resize(out.size() * 2);
        ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    out.resize(used);
    return true;
}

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
        // A write may stop anywhere. With pieces of 5 and 8 bytes and 7 written, the first is
        // dropped and the second loses its first 2 bytes before the next round.
        while (next < pieces.size() && written >= pieces[next].size())
            written -= pieces[next++].size();
        if (written)
            pieces[next].remove_prefix(written);
    }
    return true;
}

bool canWrite(const std::filesystem::path& path, int extraMode)
{
    struct stat st{};
    // Root passes access() for any file, so a file that nobody may write counts as read-only too.
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) && ::access(path.c_str(), W_OK | extraMode) == 0;
}

} // namespace

RegistryStore::Stamp RegistryStore::stampOf(const struct stat& st)
{
    // Device and inode reveal a file replaced by a rename, and the change time reveals an edit
    // whose modification time was set back.
    return Stamp{ st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec };
}

RegistryStore::RegistryStore(std::filesystem::path file)
    : m_file(std::move(file))
{
}

RegistryStore& RegistryStore::forFile(const std::filesystem::path& file)
{
    // Paths are compared as given, without resolving links or relative parts. The stores live
    // until the program exits normally, when their destructors flush what is pending.
    static std::map<std::filesystem::path, std::unique_ptr<RegistryStore>> stores;
    auto& slot = stores[file];
    if (!slot)
        slot = std::make_unique<RegistryStore>(file);
    return *slot;
}

std::filesystem::path RegistryStore::lockFile() const
{
    // The lock needs a file of its own: the registry file is replaced by a rename, and a lock on
    // the old inode would not hold off a process opening the new one.
    auto lock = m_file;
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
        if (stampOf(st) == m_stamp) {
            status = Status::Ok;
            return m_current;
        }
    }
    FileDescriptor fd(::open(m_file.c_str(), O_RDONLY | O_CLOEXEC));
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
    // Taken before the bytes are read, so a change made during the read shows up as a different
    // stamp at the next load.
    Stamp stamp = stampOf(st);
    if (m_current && stamp == m_stamp) {
        status = Status::Ok;
        return m_current;
    }
    std::string bytes;
    if (!readAll(fd.get(), bytes, st.st_size)) {
        status = Status::BadFile;
        m_error = "cannot read " + m_file.string();
        return nullptr;
    }
    // Both states go before parsing, so a bad file does not leave older content to be returned
    // later.
    m_disk.reset();
    m_current.reset();
    auto read = RegistryFile::read(std::move(bytes), &m_error);
    if (!read) {
        status = Status::BadFile;
        m_error = m_file.string() + ", " + m_error;
        return nullptr;
    }
    m_disk = std::make_shared<RegistryFile>(std::move(*read));
    m_stamp = stamp;
    m_current = m_disk;
    // Changes not written yet are made again to the file as another process left it.
    if (!m_pending.empty()) {
        // Replayed on a copy, so that m_disk remains what the disk holds.
        m_current = std::make_shared<RegistryFile>(*m_disk);
        for (const auto& change : m_pending)
            change(*m_current);
    }
    status = Status::Ok;
    return m_current;
}

bool RegistryStore::writable() const
{
    auto folder = m_file.parent_path();
    if (folder.empty())
        folder = ".";
    // The folder counts too, since the lock and temporary files are created in it. A running Wine
    // server holds the registry in memory and would write its own state over the file.
    return canWrite(m_file, 0) && canWrite(folder, X_OK) && !WineServer::isRunning(folder);
}

RegistryStore::Status RegistryStore::update(const std::function<bool(RegistryFile&)>& change)
{
    return commit(&change);
}

RegistryStore::Status RegistryStore::flush()
{
    return m_pending.empty() ? Status::Ok : commit(nullptr);
}

RegistryStore::Status RegistryStore::defer(const std::function<bool(RegistryFile&)>& change, bool& applied)
{
    applied = false;
    Status status;
    if (!load(status))
        return status;
    if (!writable())
        return Status::AccessDenied;
    // Checked now, so that a change reported done is not refused when it is written.
    if (!m_current->check(&m_error))
        return Status::BadFile;
    // The first deferred change parts m_current from m_disk; later ones go on with the same copy.
    if (m_current == m_disk)
        m_current = std::make_shared<RegistryFile>(*m_disk);
    // The change is kept only if it did something. It may run again after a reload, so whatever it
    // refers to must outlive this call.
    applied = change(*m_current);
    if (applied)
        m_pending.push_back(change);
    return Status::Ok;
}

RegistryStore::Status RegistryStore::commit(const std::function<bool(RegistryFile&)>* change)
{
    Status status = Status::Ok;
    // Deferred changes that cannot be written are dropped, and this process sees the disk again.
    struct DropOnFailure {
        // Runs on each return from commit and reads the status by reference, so a failing return
        // must assign status before it leaves.
        RegistryStore& store;
        Status& status;
        ~DropOnFailure()
        {
            if (status != Status::Ok && !store.m_pending.empty()) {
                store.m_pending.clear();
                store.m_current = store.m_disk;
            }
        }
    } drop{ *this, status };

    FileDescriptor lock(::open(lockFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (lock.get() < 0)
        return status = errno == ENOENT ? Status::Missing : Status::AccessDenied;
    while (::flock(lock.get(), LOCK_EX) != 0)
        if (errno != EINTR)
            return status = Status::WriteFailed;
    // Checked after the wait for the lock, since the answer may have changed meanwhile.
    if (!writable())
        return status = Status::AccessDenied;
    removeLeftovers();

    // Loading under the lock picks up what another process has just written and replays the
    // pending changes, so `current` already contains them.
    auto current = load(status);
    if (!current)
        return status;
    if (!current->check(&m_error)) {
        m_error = m_file.string() + ", " + m_error;
        return status = Status::BadFile;
    }
    bool changed = !m_pending.empty();
    // A copy, so a change that is not written leaves m_current untouched.
    auto next = std::make_shared<RegistryFile>(*current);
    if (change && (*change)(*next))
        changed = true;
    if (!changed)
        return status = Status::Ok;
    Stamp written;
    status = write(*next, written);
    m_pending.clear();
    if (status == Status::Ok) {
        m_disk = m_current = std::move(next);
        m_stamp = written;
    } else {
        // A failed write may still have replaced the file, so memory is dropped and the next load
        // reads the disk.
        m_disk.reset();
        m_current.reset();
    }
    return status;
}

std::string RegistryStore::tempPrefix() const
{
    return m_file.filename().string() + ".pellomarch-";
}

void RegistryStore::removeLeftovers() const
{
    // Under the lock no writer of ours is busy, so a temporary file still there is what a
    // writer that was killed left behind.
    std::error_code ec;
    std::string prefix = tempPrefix();
    std::string lock = lockFile().filename().string();
    auto folder = m_file.parent_path().empty() ? std::filesystem::path(".") : m_file.parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        // The six extra characters are those mkostemp fills in.
        if (name.starts_with(prefix) && name != lock && name.size() == prefix.size() + 6)
            std::filesystem::remove(entry.path(), ec);
    }
}

RegistryStore::Status RegistryStore::write(const RegistryFile& file, Stamp& written)
{
    std::error_code ec;
    // Write through a link to the file it names, so that the link stays.
    std::filesystem::path target = std::filesystem::is_symlink(m_file, ec) ? std::filesystem::canonical(m_file, ec) : m_file;
    if (ec)
        return Status::WriteFailed;
    struct stat old{};
    if (::stat(target.c_str(), &old) != 0)
        return Status::WriteFailed;

    // In the target's own folder, so that the rename stays within one file system.
    std::string temp = (target.parent_path() / (tempPrefix() + "XXXXXX")).string();
    FileDescriptor out(::mkostemp(temp.data(), O_CLOEXEC));
    if (out.get() < 0)
        return errno == EACCES || errno == EROFS || errno == EPERM ? Status::AccessDenied : Status::WriteFailed;
    // The old permissions are restored because mkostemp creates the file for its owner alone.
    // Syncing before the rename keeps the final name from pointing at data not yet on disk.
    bool ok = ::fchmod(out.get(), old.st_mode & 07777) == 0 && writeAll(out.get(), file.pieces()) && ::fsync(out.get()) == 0;
    // The close stands first so that it also runs after an earlier failure, and its own error
    // counts.
    ok = ::close(out.release()) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return Status::WriteFailed;
    }
    // Syncing the folder makes the rename itself durable.
    FileDescriptor folder(::open(target.parent_path().empty() ? "." : target.parent_path().c_str(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 || ::fsync(folder.get()) != 0)
        return Status::WriteFailed;

    struct stat st{};
    // Taken from the new file after the rename, so the next load recognises this write as its own
    // and does not parse again.
    if (::stat(m_file.c_str(), &st) != 0)
        return Status::WriteFailed;
    written = stampOf(st);
    return Status::Ok;
}

} // namespace machine
