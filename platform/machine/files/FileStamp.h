#pragma once

// What tells whether a file is still the one read: a rename over it gives it a new inode, a change
// in place a new size or time.

#include <sys/stat.h>

namespace machine {

struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    long long modifiedSeconds = 0, modifiedNanoseconds = 0;
    long long changedSeconds = 0, changedNanoseconds = 0;

    bool operator==(const FileStamp&) const = default;

    static FileStamp of(const struct stat& st)
    {
        return { st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec };
    }
};

} // namespace machine
