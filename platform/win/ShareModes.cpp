#include "win/ShareModes.h"

#include "win/FileIo.h"

#include <mutex>
#include <unordered_map>
#include <sys/stat.h>

namespace win::detail {

namespace {

// By device and inode, so that the same file under another name or through a link is found; and by
// its name, which a file replaced in one step (a new inode) still has.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    std::filesystem::path name;
    bool sameFile(const FileId& other) const
    {
        return (device == other.device && inode == other.inode) || name == other.name;
    }
};

struct Opened {
    FileId file;
    DWORD access;
    DWORD shareMode;
};

std::mutex s_mutex;
std::unordered_map<const void*, Opened> s_open;

bool identify(const std::filesystem::path& hostFile, FileId& id)
{
    struct stat st {};
    if (::stat(hostFile.c_str(), &st) != 0)
        return false;
    std::error_code ec;
    std::filesystem::path name = std::filesystem::canonical(hostFile, ec);
    id = {st.st_dev, st.st_ino, ec ? hostFile : name};
    return true;
}

} // namespace

void recordOpen(const void* handle, const std::filesystem::path& hostFile, DWORD access, DWORD shareMode)
{
    FileId id;
    if (!identify(hostFile, id))
        return;
    std::lock_guard lock(s_mutex);
    s_open[handle] = {id, access, shareMode};
}

void forgetOpen(const void* handle)
{
    std::lock_guard lock(s_mutex);
    s_open.erase(handle);
}

bool sharingAllows(const std::filesystem::path& hostFile, DWORD access)
{
    FileId id;
    if (!identify(hostFile, id))
        return true;
    std::lock_guard lock(s_mutex);
    for (const auto& [handle, opened] : s_open) {
        if (!opened.file.sameFile(id))
            continue;
        if ((access & GENERIC_READ) && !(opened.shareMode & FILE_SHARE_READ))
            return false;
        if ((access & GENERIC_WRITE) && !(opened.shareMode & FILE_SHARE_WRITE))
            return false;
    }
    return true;
}

} // namespace win::detail
