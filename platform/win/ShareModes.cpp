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

// Whether a new open with access and shareMode may stand beside an open handle.
bool compatible(const Opened& opened, DWORD access, DWORD shareMode)
{
    constexpr DWORD data = GENERIC_READ | GENERIC_WRITE | DELETE;
    if (!(access & data) || !(opened.access & data))
        return true;
    const auto shares = [](DWORD asked, DWORD granted) {
        return (!(asked & GENERIC_READ) || (granted & FILE_SHARE_READ))
            && (!(asked & GENERIC_WRITE) || (granted & FILE_SHARE_WRITE))
            && (!(asked & DELETE) || (granted & FILE_SHARE_DELETE));
    };
    return shares(access, opened.shareMode) && shares(opened.access, shareMode);
}

bool allowedLocked(const FileId& id, DWORD access, DWORD shareMode)
{
    for (const auto& [handle, opened] : s_open)
        if (opened.file.sameFile(id) && !compatible(opened, access, shareMode))
            return false;
    return true;
}

} // namespace

bool openShared(const std::filesystem::path& hostFile, DWORD access, DWORD shareMode,
                const std::function<const void*()>& open)
{
    std::lock_guard lock(s_mutex);
    FileId id;
    if (identify(hostFile, id) && !allowedLocked(id, access, shareMode))
        return false;
    const void* handle = open();
    // A file the open has just made is identified only now.
    if (handle && identify(hostFile, id))
        s_open[handle] = {id, access, shareMode};
    return true;
}

void forgetOpen(const void* handle)
{
    std::lock_guard lock(s_mutex);
    s_open.erase(handle);
}

bool sharingAllows(const std::filesystem::path& hostFile, DWORD access, DWORD shareMode)
{
    FileId id;
    if (!identify(hostFile, id))
        return true;
    std::lock_guard lock(s_mutex);
    return allowedLocked(id, access, shareMode);
}

} // namespace win::detail
