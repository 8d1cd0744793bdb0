#include "machine/files/FileRemoval.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace machine {

int removeFile(const std::filesystem::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return EISDIR;
        // The listing shows such a file as FILE_ATTRIBUTE_READONLY; Windows refuses to delete it.
        if (S_ISREG(info.st_mode) && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return EACCES;
    }
    return ::unlink(file.c_str()) == 0 ? 0 : errno;
}

} // namespace machine
