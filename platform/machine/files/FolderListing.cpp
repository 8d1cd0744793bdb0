#include "machine/files/FolderListing.h"

#include "machine/files/FileReplace.h"
#include "machine/paths/PathMapping.h"
#include "machine/paths/WindowsName.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sched.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace machine {

namespace {

constexpr size_t ChunkSize = 128;

struct Listing {
    int folder = -1;
    const std::u32string* pattern = nullptr;
    size_t nameLimit = 0;
    size_t pending = 0; // chunks queued or being described; guarded by the helpers' mutex
};

// Names as read from the folder, back to back with their NULs, and the run they become.
struct Chunk {
    Listing* listing = nullptr;
    std::string names;
    size_t count = 0;
    ListedRun run;
};

// The bytes a Windows name takes as they are; any other name goes through hostNameToWindows.
constexpr std::array<bool, 256> PlainBytes = [] {
    std::array<bool, 256> plain {};
    for (int c = 0x20; c < 0x80; ++c)
        plain[c] = true;
    for (unsigned char c : std::string_view("\\:*?\"<>|"))
        plain[c] = false;
    return plain;
}();

bool plainWindowsName(std::string_view name)
{
    for (unsigned char c : name)
        if (!PlainBytes[c])
            return false;
    return true;
}

void describe(Chunk& chunk)
{
    const Listing& listing = *chunk.listing;
    ListedRun& run = chunk.run;
    run.names.reserve(chunk.names.size());
    run.entries.reserve(chunk.count);
    std::string converted;
    for (size_t at = 0; at < chunk.names.size();) {
        const char* host = chunk.names.c_str() + at;
        const std::string_view hostName(host);
        at += hostName.size() + 1;
        if (isTemporaryName(hostName))
            continue; // a file being written, or left by a writer that was killed
        std::string_view windows = hostName;
        if (!plainWindowsName(hostName)) {
            converted = hostNameToWindows(hostName);
            windows = converted;
        }
        if (windows.size() >= listing.nameLimit)
            continue;
        if (!listing.pattern->empty() && !matchesPattern(foldedName(windows), *listing.pattern))
            continue;
        struct stat info {};
        if (::fstatat(listing.folder, host, &info, 0) != 0
            && ::fstatat(listing.folder, host, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone since it was listed
        run.entries.push_back({static_cast<std::uint32_t>(run.names.size()), static_cast<std::uint32_t>(windows.size()),
                               describeEntry(info)});
        run.names.append(windows);
        run.names.push_back('\0');
    }
    chunk.names = {};
}

// The cores this process may run on, which a container or an affinity mask may keep below the
// machine's.
unsigned usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Threads that describe the chunks of every large listing, started by the first one and kept
// from then on: starting them anew for each listing would cost more than a folder of a thousand
// entries takes to describe. The object is never destroyed, as they wait in it until the exit.
class Helpers {
public:
    static Helpers& instance()
    {
        static Helpers* helpers = new Helpers;
        return *helpers;
    }

    void push(Chunk* chunk)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_started)
                start();
            ++chunk->listing->pending;
            m_chunks.push_back(chunk);
        }
        m_ready.notify_one();
    }

    // Returns once every chunk of `listing` is described, describing queued ones meanwhile.
    void finish(Listing& listing)
    {
        std::unique_lock lock(m_mutex);
        while (listing.pending > 0) {
            if (m_chunks.empty())
                m_done.wait(lock);
            else
                describeNext(lock);
        }
    }

private:
    void start()
    {
        m_started = true;
        const unsigned count = std::min(7u, usableCores() - 1);
        try {
            for (unsigned i = 0; i < count; ++i)
                std::thread([this] { work(); }).detach();
        } catch (const std::system_error&) {
            // Fewer helpers, or none: the listing threads describe what is left.
        }
    }

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_ready.wait(lock, [this] { return !m_chunks.empty(); });
            describeNext(lock);
        }
    }

    void describeNext(std::unique_lock<std::mutex>& lock)
    {
        Chunk* chunk = m_chunks.front();
        m_chunks.pop_front();
        lock.unlock();
        describe(*chunk);
        lock.lock();
        // Told with the lock held: the listing's thread cannot return and end it before.
        if (--chunk->listing->pending == 0)
            m_done.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_done;
    std::deque<Chunk*> m_chunks;
    bool m_started = false;
};

} // namespace

EntryFacts describeEntry(const struct stat& info)
{
    EntryFacts facts;
    facts.folder = S_ISDIR(info.st_mode);
    facts.readOnly = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    facts.size = facts.folder ? 0 : static_cast<unsigned long long>(info.st_size);
    facts.changed = info.st_ctim;
    facts.accessed = info.st_atim;
    facts.written = info.st_mtim;
    return facts;
}

std::optional<EntryFacts> describePath(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 && ::lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    return describeEntry(info);
}

std::optional<std::vector<ListedRun>> listFolder(const std::filesystem::path& folder, const std::u32string& pattern,
                                                 size_t nameLimit)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    Listing listing;
    listing.folder = ::dirfd(dir);
    listing.pattern = &pattern;
    listing.nameLimit = nameLimit;

    // A folder that fills a second chunk is large enough to share the work; a small one is
    // described on this thread alone.
    std::vector<std::unique_ptr<Chunk>> chunks;
    size_t shared = 0;
    auto share = [&] {
        for (; shared < chunks.size(); ++shared)
            Helpers::instance().push(chunks[shared].get());
    };
    auto current = std::make_unique<Chunk>();
    current->listing = &listing;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        current->names.append(name, std::char_traits<char>::length(name) + 1);
        if (++current->count < ChunkSize)
            continue;
        chunks.push_back(std::move(current));
        if (chunks.size() >= 2)
            share();
        current = std::make_unique<Chunk>();
        current->listing = &listing;
    }
    if (current->count > 0)
        chunks.push_back(std::move(current));
    if (chunks.size() == 1) {
        describe(*chunks[0]);
    } else if (chunks.size() > 1) {
        share();
        Helpers::instance().finish(listing);
    }
    ::closedir(dir);

    std::vector<ListedRun> runs;
    runs.reserve(chunks.size());
    for (std::unique_ptr<Chunk>& chunk : chunks)
        if (!chunk->run.entries.empty())
            runs.push_back(std::move(chunk->run));
    return runs;
}

} // namespace machine
