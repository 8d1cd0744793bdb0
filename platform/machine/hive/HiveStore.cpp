#include "machine/hive/HiveStore.h"

#include "machine/files/FileReplace.h"
#include "machine/hive/HiveJournal.h"
#include "machine/hive/HiveWriteCheck.h"
#include "machine/files/HostFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace machine {

namespace {

std::atomic<bool> saying{true};

// Each reason once per process: a window that asks again and again says it once.
void sayOnce(const std::string& reason)
{
    if (!saying)
        return;
    static std::mutex mutex;
    static std::set<std::string> said;
    std::lock_guard lock(mutex);
    if (said.insert(reason).second)
        std::fprintf(stderr, "%s. No change is written to it; it can still be read.\n", reason.c_str());
}

// Root passes access() for any file, so a hive that nobody may write counts as read-only too.
std::optional<std::string> withoutWriteBits(const std::filesystem::path& hive)
{
    struct stat st {};
    if (::stat(hive.c_str(), &st) == 0 && !(st.st_mode & 0222))
        return "The hive " + hive.string() + " is read-only";
    return std::nullopt;
}

} // namespace

HiveStore::HiveStore(std::filesystem::path hive, std::optional<std::filesystem::path> hibernationFile)
    : m_file(std::move(hive))
    , m_hibernationFile(std::move(hibernationFile))
{
}

namespace {

// Prefixes are read on several threads at once; each file has its own store.
std::mutex s_storesGuard;
std::map<std::filesystem::path, std::unique_ptr<HiveStore>> s_stores;

} // namespace

HiveStore& HiveStore::forFile(const std::filesystem::path& hive, const std::optional<std::filesystem::path>& hibernationFile)
{
    std::lock_guard lock(s_storesGuard);
    auto& slot = s_stores[hive];
    if (!slot)
        slot = std::make_unique<HiveStore>(hive, hibernationFile);
    return *slot;
}

void HiveStore::releaseBelow(const std::filesystem::path& folder)
{
    std::lock_guard lock(s_storesGuard);
    for (auto& [file, store] : s_stores) {
        const std::filesystem::path inside = file.lexically_relative(folder);
        if (!inside.empty() && *inside.begin() != "..")
            store->m_cached.reset();
    }
}

void HiveStore::sayRefusals(bool say) { saying = say; }

std::optional<HiveStore::Stamp> HiveStore::stampNow() const
{
    struct stat st {};
    if (::stat(m_file.c_str(), &st) != 0)
        return std::nullopt;
    return FileStamp::of(st);
}

std::shared_ptr<const Hive> HiveStore::load(Status& status)
{
    bool vanished = false;
    std::shared_ptr<const Hive> hive = loadNow(status, vanished);
    if (vanished)
        if (std::optional<HiveJournal::Shared> shared = HiveJournal::share(m_file))
            hive = loadNow(status, vanished);
    return hive;
}

std::shared_ptr<const Hive> HiveStore::loadNow(Status& status, bool& vanished)
{
    std::optional<Stamp> stamp = stampNow();
    vanished = !stamp && errno == ENOENT;
    if (!stamp) {
        status = errno == ENOENT || errno == ENOTDIR ? Status::Missing : Status::AccessDenied;
        m_error = "cannot open " + m_file.string() + ": " + describeHostFileError(errno);
        m_cached.reset();
        return nullptr;
    }
    status = Status::Ok;
    if (m_cached && *stamp == m_stamp)
        return m_cached;
    // A writer that died leaves its temporary file until someone may clean up: the first reader
    // of a hive that may be written does, where no writer holds the lock.
    if (!m_cleaned && !refused()) {
        m_cleaned = true;
        HiveJournal::lock(m_file, HiveJournal::Wait::No);
    }
    int fd = openRegularFile(m_file);
    if (fd < 0) {
        vanished = errno == ENOENT;
        status = errno == EACCES || errno == EPERM ? Status::AccessDenied : vanished ? Status::Missing : Status::BadFile;
        m_error = "cannot open " + m_file.string() + ": " + describeHostFileError(errno);
        m_cached.reset();
        return nullptr;
    }
    ::close(fd);
    std::shared_ptr<Hive> hive = Hive::open(m_file, Hive::Mode::Read);
    if (!hive) {
        vanished = errno == ENOENT;
        status = vanished ? Status::Missing : Status::BadFile;
        m_error = m_file.string() + " is not a registry hive that can be read";
        m_cached.reset();
        return nullptr;
    }
    m_cached = std::move(hive);
    m_stamp = *stamp;
    return m_cached;
}

bool HiveStore::refused() const
{
    return hiveWriteRefusal(m_file, m_hibernationFile) || withoutWriteBits(m_file);
}

std::optional<std::string> HiveStore::writeRefusal() const
{
    std::optional<std::string> reason = hiveWriteRefusal(m_file, m_hibernationFile);
    if (!reason)
        reason = withoutWriteBits(m_file);
    if (reason)
        sayOnce(*reason);
    return reason;
}

HiveStore::Status HiveStore::update(const std::function<bool(Hive&)>& change)
{
    // Judged under the lock only: on ntfs-3g another writer's rename leaves no hive at its name for
    // a moment, which would read as a hive that cannot be written.
    std::string why;
    std::optional<HiveJournal> journal = HiveJournal::lock(m_file, HiveJournal::Wait::Yes, &why);
    if (!journal) {
        m_error = why;
        return Status::WriteFailed;
    }
    if (writeRefusal())
        return Status::AccessDenied;
    std::unique_ptr<Hive> hive = Hive::open(m_file, Hive::Mode::Write);
    if (!hive) {
        bool missing = errno == ENOENT || errno == ENOTDIR;
        m_error = m_file.string() + " is not a registry hive that can be read";
        return missing ? Status::Missing : Status::BadFile;
    }
    const bool changed = change(*hive);
    // What the change could not see below a damaged key may be what it was meant to change.
    if (const std::optional<Hive::Damage>& damage = hive->damage()) {
        m_error = m_file.string() + ": " + Hive::describe(*damage) + "; nothing was changed";
        return Status::BadFile;
    }
    if (!changed)
        return Status::Ok;
    if (int error = journal->recordWriter()) {
        m_error = "cannot record the change of " + m_file.string() + ": " + describeHostFileError(error);
        return Status::WriteFailed;
    }
    // A failed write has removed its temporary file already.
    Status status = write(*hive);
    journal->clear();
    m_cached.reset();
    return status;
}

HiveStore::Status HiveStore::write(Hive& hive)
{
    const std::filesystem::path target = replacementTarget(m_file);
    std::optional<TemporaryFile> temp = createTemporaryFile(target.parent_path());
    int error = temp ? 0 : errno;
    if (temp) {
        // Through the descriptor: hivex opens the name it is given, and the name is only ours
        // while the file we made is at it.
        const std::filesystem::path own = "/proc/self/fd/" + std::to_string(temp->fd);
        error = hive.commit(::access(own.c_str(), W_OK) == 0 ? own : temp->path);
        if (error) {
            ::close(temp->fd);
            ::unlink(temp->path.c_str());
        } else {
            error = commitTemporaryFile(*temp, target);
        }
    }
    if (error) {
        m_error = "cannot write " + m_file.string() + ": " + describeHostFileError(error);
        return error == EACCES || error == EROFS || error == EPERM ? Status::AccessDenied : Status::WriteFailed;
    }
    return Status::Ok;
}

} // namespace machine
