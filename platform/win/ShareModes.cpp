#include "win/ShareModes.h"

#include "win/FileIo.h"

#include <mutex>
#include <unordered_map>
#include <sys/stat.h>

namespace win::detail {

namespace {

// By device and inode: the same file under another name, case or link is still the same file.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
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
    id = {st.st_dev, st.st_ino};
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
        if (!(opened.file == id))
            continue;
        if ((access & GENERIC_READ) && !(opened.shareMode & FILE_SHARE_READ))
            return false;
        if ((access & GENERIC_WRITE) && !(opened.shareMode & FILE_SHARE_WRITE))
            return false;
    }
    return true;
}

} // namespace win::detail
