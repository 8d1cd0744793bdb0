#include "machine/FolderListing.h"

#include "machine/FileReplace.h"
#include "machine/PathMapping.h"
#include "machine/WindowsName.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace machine {

namespace {

constexpr size_t ChunkSize = 256;

// Names are kept back to back, each with its NUL, so reading the folder allocates once per chunk.
struct Chunk {
    std::string names;
    size_t count = 0;
    std::vector<ListedEntry> entries;
};

bool plainWindowsName(const std::string& name)
{
    for (unsigned char c : name)
        if (c < 0x20 || c >= 0x80 || std::strchr("\\:*?\"<>|", c))
            return false;
    return true;
}

void describe(int folder, Chunk& chunk, const std::u32string& pattern, size_t nameLimit)
{
    chunk.entries.reserve(chunk.count);
    for (size_t at = 0; at < chunk.names.size();) {
        std::string host(chunk.names.c_str() + at);
        at += host.size() + 1;
        if (isTemporaryName(host))
            continue; // a file being written, or left by a writer that was killed
        std::string windows = plainWindowsName(host) ? host : hostNameToWindows(host);
        if (windows.size() >= nameLimit)
            continue;
        if (!pattern.empty() && !matchesPattern(foldedName(windows), pattern))
            continue;
        struct stat info {};
        if (::fstatat(folder, host.c_str(), &info, 0) != 0
            && ::fstatat(folder, host.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone since it was listed
        chunk.entries.push_back(describeEntry(std::move(windows), info));
    }
    chunk.names = {};
}

// Chunks handed from the thread that reads the folder to those that describe the entries.
class WorkQueue {
public:
    void push(Chunk* chunk)
    {
        {
            std::lock_guard lock(m_mutex);
            m_chunks.push_back(chunk);
        }
        m_ready.notify_one();
    }
    void finish()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_ready.notify_all();
    }
    // Null once finished and drained.
    Chunk* pop()
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return !m_chunks.empty() || m_finished; });
        if (m_chunks.empty())
            return nullptr;
        Chunk* chunk = m_chunks.front();
        m_chunks.pop_front();
        return chunk;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Chunk*> m_chunks;
    bool m_finished = false;
};

} // namespace

ListedEntry describeEntry(std::string windowsName, const struct stat& info)
{
    ListedEntry entry;
    entry.windowsName = std::move(windowsName);
    entry.folder = S_ISDIR(info.st_mode);
    entry.readOnly = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    entry.size = entry.folder ? 0 : static_cast<unsigned long long>(info.st_size);
    entry.changed = info.st_ctim;
    entry.accessed = info.st_atim;
    entry.written = info.st_mtim;
    return entry;
}

std::optional<ListedEntry> describePath(const std::filesystem::path& path, std::string windowsName)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 && ::lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    return describeEntry(std::move(windowsName), info);
}

std::optional<std::vector<std::vector<ListedEntry>>> listFolder(const std::filesystem::path& folder,
                                                                const std::u32string& pattern, size_t nameLimit)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    int fd = ::dirfd(dir);

    std::vector<std::unique_ptr<Chunk>> chunks;
    WorkQueue queue;
    auto work = [&] {
        while (Chunk* chunk = queue.pop())
            describe(fd, *chunk, pattern, nameLimit);
    };
    std::vector<std::thread> helpers;
    auto publish = [&](std::unique_ptr<Chunk> chunk) {
        queue.push(chunk.get());
        chunks.push_back(std::move(chunk));
        // A folder that fills a second chunk is large enough to share the work.
        if (chunks.size() == 2 && helpers.empty()) {
            unsigned count = std::min(7u, std::max(1u, std::thread::hardware_concurrency()) - 1);
            try {
                for (unsigned i = 0; i < count; ++i)
                    helpers.emplace_back(work);
            } catch (const std::system_error&) {
                // Fewer helpers, or none: this thread describes what is left.
            }
        }
    };

    auto current = std::make_unique<Chunk>();
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        current->names.append(name, std::strlen(name) + 1);
        if (++current->count == ChunkSize) {
            publish(std::move(current));
            current = std::make_unique<Chunk>();
        }
    }
    if (current->count > 0)
        publish(std::move(current));
    queue.finish();
    work();
    for (std::thread& helper : helpers)
        helper.join();
    ::closedir(dir);

    std::vector<std::vector<ListedEntry>> runs;
    runs.reserve(chunks.size());
    for (std::unique_ptr<Chunk>& chunk : chunks)
        if (!chunk->entries.empty())
            runs.push_back(std::move(chunk->entries));
    return runs;
}

} // namespace machine
