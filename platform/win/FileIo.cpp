#include "win/FileIo.h"

#include "machine/files/FileReplace.h"
#include "machine/files/OpenFile.h"
#include "machine/paths/PathMapping.h"
#include "win/HandleSet.h"
#include "win/HostPath.h"
#include "win/ShareModes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

struct OpenFile {
    machine::OpenFile file;
};

win::detail::HandleSet<OpenFile> s_files;

BOOL fail(DWORD code)
{
    SetLastError(code);
    return FALSE;
}

BOOL failErrno(int error)
{
    return fail(win::detail::errorFromErrno(error));
}

// `creating`: the file may be made, and so the folder of a junction it lies in.
std::optional<std::filesystem::path> hostPath(LPCSTR path, bool creating)
{
    return win::detail::hostPathInExistingFolder(path, creating);
}

machine::FileAccess fileAccess(DWORD access)
{
    const bool read = access & GENERIC_READ;
    const bool write = access & GENERIC_WRITE;
    return read && write ? machine::FileAccess::ReadWrite : write ? machine::FileAccess::Write : machine::FileAccess::Read;
}

machine::Creation creation(DWORD disposition)
{
    switch (disposition) {
    case CREATE_NEW: return machine::Creation::New;
    case CREATE_ALWAYS: return machine::Creation::Always;
    case OPEN_ALWAYS: return machine::Creation::ExistingOrNew;
    case TRUNCATE_EXISTING: return machine::Creation::TruncateExisting;
    default: return machine::Creation::Existing;
    }
}

} // namespace

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, SECURITY_ATTRIBUTES*, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE)
{
    if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const bool creating = dwCreationDisposition != OPEN_EXISTING && dwCreationDisposition != TRUNCATE_EXISTING;
    std::optional<std::filesystem::path> host = hostPath(lpFileName, creating);
    if (!host)
        return INVALID_HANDLE_VALUE;
    const machine::Links links
        = dwFlagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT ? machine::Links::Refuse : machine::Links::Follow;
    // Refused before the open, so that a file another handle holds is not truncated.
    OpenFile* file = nullptr;
    int error = 0;
    const bool shared = win::detail::openShared(*host, dwDesiredAccess, dwShareMode, [&]() -> const void* {
        std::optional<machine::OpenFile> opened
            = machine::OpenFile::open(*host, fileAccess(dwDesiredAccess), creation(dwCreationDisposition), links);
        if (!opened) {
            error = errno;
            return nullptr;
        }
        file = new OpenFile{std::move(*opened)};
        return file;
    });
    if (!shared) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    if (!file) {
        failErrno(error);
        return INVALID_HANDLE_VALUE;
    }
    s_files.add(file);
    SetLastError(ERROR_SUCCESS);
    return file;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead, LPVOID)
{
    OpenFile* file = s_files.find(hFile);
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = 0;
    if (!file || (!lpBuffer && nNumberOfBytesToRead))
        return fail(file ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    std::size_t done = 0;
    const bool ok = file->file.read(lpBuffer, nNumberOfBytesToRead, done);
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = static_cast<DWORD>(done);
    return ok ? TRUE : failErrno(errno);
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten, LPVOID)
{
    OpenFile* file = s_files.find(hFile);
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = 0;
    if (!file || (!lpBuffer && nNumberOfBytesToWrite))
        return fail(file ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    std::size_t done = 0;
    const bool ok = file->file.write(lpBuffer, nNumberOfBytesToWrite, done);
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = static_cast<DWORD>(done);
    if (!ok)
        return errno == ENOSPC ? fail(ERROR_WRITE_FAULT) : failErrno(errno);
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile)
{
    OpenFile* file = s_files.find(hFile);
    if (!file)
        return fail(ERROR_INVALID_HANDLE);
    return file->file.sync() ? TRUE : failErrno(errno);
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    OpenFile* file = s_files.find(hFile);
    std::optional<std::uint64_t> size = file ? file->file.size() : std::nullopt;
    if (!size) {
        SetLastError(file ? win::detail::errorFromErrno(errno) : ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    if (lpFileSizeHigh)
        *lpFileSizeHigh = static_cast<DWORD>(*size >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(*size);
}

BOOL CloseHandle(HANDLE hObject)
{
    OpenFile* file = s_files.take(hObject);
    if (!file)
        return fail(ERROR_INVALID_HANDLE);
    win::detail::forgetOpen(file);
    const bool ok = file->file.close();
    const int error = errno;
    delete file;
    return ok ? TRUE : failErrno(error);
}

BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags)
{
    std::optional<std::filesystem::path> from = hostPath(lpExistingFileName, false);
    std::optional<std::filesystem::path> to = from ? hostPath(lpNewFileName, true) : std::nullopt;
    if (!from || !to)
        return FALSE;
    const int error = machine::renameFile(*from, *to, dwFlags & MOVEFILE_REPLACE_EXISTING, dwFlags & MOVEFILE_WRITE_THROUGH);
    if (error == EEXIST)
        return fail(ERROR_ALREADY_EXISTS);
    return error ? failErrno(error) : TRUE;
}

BOOL ReplaceFileA(LPCSTR lpReplacedFileName, LPCSTR lpReplacementFileName, LPCSTR lpBackupFileName, DWORD,
                  LPVOID lpExclude, LPVOID lpReserved)
{
    if (lpBackupFileName || lpExclude || lpReserved)
        return fail(ERROR_INVALID_PARAMETER);
    std::optional<std::filesystem::path> replaced = hostPath(lpReplacedFileName, false);
    std::optional<std::filesystem::path> replacement = replaced ? hostPath(lpReplacementFileName, false) : std::nullopt;
    if (!replaced || !replacement)
        return FALSE;
    const int error = machine::replaceWithFile(*replacement, *replaced);
    return error ? failErrno(error) : TRUE;
}

UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName)
{
    if (!lpPathName || !lpTempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string folder = lpPathName;
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    std::string name;
    if (uUnique != 0) {
        char tail[16];
        std::snprintf(tail, sizeof tail, "%04X.TMP", uUnique & 0xFFFF);
        name = std::string(lpPrefixString ? lpPrefixString : "").substr(0, 3) + tail;
    } else {
        if (folder.size() + machine::TemporaryNameLength >= MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        std::optional<std::filesystem::path> host = hostPath((folder + "x").c_str(), true);
        if (!host)
            return 0;
        std::optional<std::filesystem::path> temp = machine::createEmptyTemporaryFile(host->parent_path());
        if (!temp) {
            failErrno(errno);
            return 0;
        }
        name = machine::hostNameToWindows(temp->filename().string());
        uUnique = 1;
    }
    if (folder.size() + name.size() >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    std::memcpy(lpTempFileName, (folder + name).c_str(), folder.size() + name.size() + 1);
    return uUnique;
}
