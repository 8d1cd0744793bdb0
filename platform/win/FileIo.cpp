#include "win/FileIo.h"

#include "win/HandleSet.h"
#include "win/HostPath.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct OpenFile {
    int fd = -1;
};

win::detail::HandleSet<OpenFile> s_files;

DWORD errnoToError(int error)
{
    return win::detail::errorFromErrno(error);
}

std::optional<std::filesystem::path> hostPath(LPCSTR path)
{
    return win::detail::hostPathInExistingFolder(path);
}

int openFlags(DWORD access, DWORD disposition)
{
    int flags = O_CLOEXEC;
    const bool read = access & GENERIC_READ;
    const bool write = access & GENERIC_WRITE;
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: break;
    }
    return flags;
}

} // namespace

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD, SECURITY_ATTRIBUTES*, DWORD dwCreationDisposition,
                   DWORD, HANDLE)
{
    if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::optional<std::filesystem::path> host = hostPath(lpFileName);
    if (!host)
        return INVALID_HANDLE_VALUE;
    const int fd = ::open(host->c_str(), openFlags(dwDesiredAccess, dwCreationDisposition), 0666);
    if (fd < 0) {
        SetLastError(errnoToError(errno));
        return INVALID_HANDLE_VALUE;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    auto* file = new OpenFile{fd};
    s_files.add(file);
    SetLastError(ERROR_SUCCESS);
    return file;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead, LPVOID)
{
    OpenFile* file = s_files.find(hFile);
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = 0;
    if (!file || (!lpBuffer && nNumberOfBytesToRead)) {
        SetLastError(file ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD done = 0;
    auto* out = static_cast<char*>(lpBuffer);
    while (done < nNumberOfBytesToRead) {
        const ssize_t n = ::read(file->fd, out + done, nNumberOfBytesToRead - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            SetLastError(errnoToError(errno));
            return FALSE;
        }
        if (n == 0)
            break;
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = done;
    return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten, LPVOID)
{
    OpenFile* file = s_files.find(hFile);
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = 0;
    if (!file || (!lpBuffer && nNumberOfBytesToWrite)) {
        SetLastError(file ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD done = 0;
    const auto* in = static_cast<const char*>(lpBuffer);
    while (done < nNumberOfBytesToWrite) {
        const ssize_t n = ::write(file->fd, in + done, nNumberOfBytesToWrite - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            SetLastError(errno == ENOSPC ? ERROR_WRITE_FAULT : errnoToError(errno));
            if (lpNumberOfBytesWritten)
                *lpNumberOfBytesWritten = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = done;
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile)
{
    OpenFile* file = s_files.find(hFile);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (::fsync(file->fd) != 0) {
        SetLastError(errnoToError(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    OpenFile* file = s_files.find(hFile);
    struct stat info {};
    if (!file || ::fstat(file->fd, &info) != 0) {
        SetLastError(file ? errnoToError(errno) : ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    const auto size = static_cast<unsigned long long>(info.st_size);
    if (lpFileSizeHigh)
        *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

BOOL CloseHandle(HANDLE hObject)
{
    OpenFile* file = s_files.take(hObject);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const bool ok = ::close(file->fd) == 0;
    delete file;
    return ok;
}

BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags)
{
    std::optional<std::filesystem::path> from = hostPath(lpExistingFileName);
    std::optional<std::filesystem::path> to = from ? hostPath(lpNewFileName) : std::nullopt;
    if (!from || !to)
        return FALSE;
    if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) {
        struct stat info {};
        if (::lstat(to->c_str(), &info) == 0) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
    }
    if (::rename(from->c_str(), to->c_str()) != 0) {
        SetLastError(errnoToError(errno));
        return FALSE;
    }
    return TRUE;
}
