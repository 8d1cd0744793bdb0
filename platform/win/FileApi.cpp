#include "win/FileApi.h"

#include "machine/paths/Drives.h"
#include "machine/files/FileRemoval.h"
#include "machine/files/FileTime.h"
#include "machine/files/HostFile.h"
#include "machine/files/FolderListing.h"
#include "machine/root/MachineRoot.h"
#include "machine/paths/PathMapping.h"
#include "machine/journal/RemovalJournal.h"
#include "machine/paths/WindowsDirectory.h"
#include "machine/paths/WindowsName.h"
#include "win/HandleSet.h"
#include "win/HostPath.h"
#include "win/ShareModes.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

using machine::PathError;
using machine::ResolvedPath;

struct Search {
    std::vector<machine::ListedRun> runs;
    size_t run = 0;
    size_t entry = 0;
    std::u32string pattern; // folded; empty when every name matches
    int dotsLeft = 0;       // "." and ".." still to deliver
    std::filesystem::path folder;
};

// Only handles that FindFirstFileA gave out and FindClose has not ended are searches.
win::detail::HandleSet<Search> s_searches;

DWORD fail(DWORD code)
{
    SetLastError(code);
    return 0;
}

DWORD pathError(const ResolvedPath& resolved)
{
    switch (resolved.error) {
    case PathError::InvalidName:
        return ERROR_INVALID_NAME;
    case PathError::TooLong:
        return ERROR_FILENAME_EXCED_RANGE;
    case PathError::NoSuchDrive:
        return ERROR_PATH_NOT_FOUND;
    case PathError::None:
        break;
    }
    return resolved.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Resolves a path as the file functions take it; on failure the last error is set and the path's
// error (or missing parts) tells why.
std::optional<ResolvedPath> resolve(LPCSTR path, std::string* absolute = nullptr)
{
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    const machine::MachineRoot* root = machine::MachineRoot::current();
    if (!root) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    std::optional<std::string> full = machine::absoluteWindowsPath(path, *root);
    if (!full) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    ResolvedPath resolved = machine::resolveWindowsPath(*full, *root);
    if (absolute)
        *absolute = std::move(*full);
    return resolved;
}

FILETIME fileTime(const timespec& time)
{
    const std::uint64_t ticks = machine::fileTimeFromUnix(time);
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

DWORD attributes(std::string_view name, const machine::EntryFacts& facts)
{
    DWORD result = 0;
    if (facts.folder)
        result |= FILE_ATTRIBUTE_DIRECTORY;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        result |= FILE_ATTRIBUTE_HIDDEN;
    if (!facts.folder) {
        if (facts.readOnly)
            result |= FILE_ATTRIBUTE_READONLY;
        result |= FILE_ATTRIBUTE_ARCHIVE;
    }
    return result;
}

// Fills the record of one entry; false when its Windows name does not fit cFileName.
bool fill(WIN32_FIND_DATAA& data, std::string_view name, const machine::EntryFacts& facts)
{
    if (name.size() >= MAX_PATH)
        return false;
    std::memset(&data, 0, sizeof data);
    data.dwFileAttributes = attributes(name, facts);
    data.ftCreationTime = fileTime(facts.changed);
    data.ftLastAccessTime = fileTime(facts.accessed);
    data.ftLastWriteTime = fileTime(facts.written);
    data.nFileSizeHigh = static_cast<DWORD>(facts.size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(facts.size);
    std::memcpy(data.cFileName, name.data(), name.size());
    return true;
}

bool next(Search& search, WIN32_FIND_DATAA& data)
{
    while (search.dotsLeft > 0) {
        const char* dots = search.dotsLeft-- == 2 ? "." : "..";
        if (!search.pattern.empty() && !machine::matchesPattern(machine::foldedName(dots), search.pattern))
            continue;
        machine::EntryFacts facts = machine::describePath(search.folder / dots).value_or(machine::EntryFacts{});
        facts.folder = true;
        if (fill(data, dots, facts))
            return true;
    }
    while (search.run < search.runs.size()) {
        const machine::ListedRun& run = search.runs[search.run];
        if (search.entry < run.entries.size()) {
            const machine::ListedRun::Entry& entry = run.entries[search.entry++];
            return fill(data, run.windowsName(entry), entry.facts);
        }
        ++search.run;
        search.entry = 0;
    }
    return false;
}

// The usual contract of the functions that fill a caller's buffer: the length without the NUL
// when it fits, else the size needed with the NUL and the buffer left alone.
DWORD copyOut(const std::string& text, LPSTR buffer, DWORD size)
{
    if (!buffer || size <= text.size())
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

} // namespace

UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize)
{
    const machine::MachineRoot* root = machine::MachineRoot::current();
    if (!root)
        return fail(ERROR_PATH_NOT_FOUND);
    return copyOut(machine::windowsDirectory(*root), lpBuffer, uSize);
}

HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData)
{
    if (!lpFileName || !lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string_view path(lpFileName);
    size_t cut = path.find_last_of("\\/");
    std::string_view last = cut == std::string_view::npos ? path.substr(path.size() > 1 && path[1] == ':' ? 2 : 0)
                                                          : path.substr(cut + 1);
    if (last.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }

    auto search = std::make_unique<Search>();
    if (!machine::hasWildcard(last)) {
        // A name without wildcards finds that one entry, under the name it has on disk.
        std::optional<ResolvedPath> resolved = resolve(lpFileName);
        if (!resolved)
            return INVALID_HANDLE_VALUE;
        if (!resolved->exists) {
            SetLastError(pathError(*resolved));
            return INVALID_HANDLE_VALUE;
        }
        std::optional<machine::EntryFacts> facts = machine::describePath(resolved->host);
        if (!facts || !fill(*lpFindFileData, machine::hostNameToWindows(resolved->host.filename().string()), *facts)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
    } else {
        std::string folderPath = last.size() == path.size() ? std::string(".")
                                                            : std::string(path.substr(0, path.size() - last.size()));
        std::string absolute;
        std::optional<ResolvedPath> folder = resolve(folderPath.c_str(), &absolute);
        if (!folder)
            return INVALID_HANDLE_VALUE;
        if (folder->error != PathError::None) {
            SetLastError(pathError(*folder));
            return INVALID_HANDLE_VALUE;
        }
        std::u32string pattern = machine::foldedName(last);
        if (pattern != U"*" && pattern != U"*.*")
            search->pattern = std::move(pattern);
        // A folder that is a link out of the machine is not listed, as if it were not there.
        const bool listable = folder->exists && !folder->linkLeavesMachine;
        auto runs = listable ? machine::listFolder(folder->host, search->pattern, MAX_PATH) : std::nullopt;
        if (!runs) {
            SetLastError(listable && errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        search->runs = std::move(*runs);
        // Windows gives "." and ".." in every folder but a drive's root.
        std::optional<std::filesystem::path> drive = machine::driveFolder(*machine::MachineRoot::current(), absolute[0]);
        search->dotsLeft = drive && *drive == folder->host ? 0 : 2;
        search->folder = folder->host;
        if (!next(*search, *lpFindFileData)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
    }
    s_searches.add(search.get());
    return search.release();
}

BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData)
{
    Search* search = s_searches.find(hFindFile);
    if (!search) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!next(*search, *lpFindFileData)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

BOOL FindClose(HANDLE hFindFile)
{
    Search* search = s_searches.take(hFindFile);
    if (!search) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete search;
    return TRUE;
}

BOOL DeleteFileA(LPCSTR lpFileName)
{
    std::optional<ResolvedPath> resolved = resolve(lpFileName);
    if (!resolved)
        return FALSE;
    if (!resolved->exists)
        return static_cast<BOOL>(fail(pathError(*resolved)));
    // A link goes itself, whoever holds the file it names.
    std::error_code ec;
    if (!std::filesystem::is_symlink(resolved->host, ec) && !win::detail::sharingAllows(resolved->host, DELETE))
        return static_cast<BOOL>(fail(ERROR_SHARING_VIOLATION));
    // A removal that undo could not take back is not made.
    if (machine::RemovalJournal::fileRemoving(machine::MachineRoot::current()->folder(), resolved->host))
        return static_cast<BOOL>(fail(ERROR_WRITE_FAULT));
    if (int error = machine::removeFile(resolved->host))
        return static_cast<BOOL>(fail(win::detail::errorFromErrno(error)));
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR lpFileName)
{
    std::optional<ResolvedPath> resolved = resolve(lpFileName);
    if (!resolved)
        return INVALID_FILE_ATTRIBUTES;
    std::optional<machine::EntryFacts> facts;
    if (resolved->exists)
        facts = machine::describePath(resolved->host);
    if (!facts) {
        SetLastError(pathError(*resolved));
        return INVALID_FILE_ATTRIBUTES;
    }
    return attributes(machine::hostNameToWindows(resolved->host.filename().string()), *facts);
}

DWORD GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer)
{
    std::string absolute;
    std::optional<ResolvedPath> resolved = resolve(lpszLongPath, &absolute);
    if (!resolved)
        return 0;
    if (!resolved->exists)
        return fail(pathError(*resolved));
    std::string shortPath = machine::shortPathName(absolute, *resolved, *machine::MachineRoot::current());
    return copyOut(shortPath, lpszShortPath, cchBuffer);
}

std::string GetUnixFileNameA(LPCSTR windowsPath)
{
    std::optional<ResolvedPath> resolved = resolve(windowsPath);
    if (!resolved)
        return {};
    if (resolved->error != PathError::None) {
        SetLastError(pathError(*resolved));
        return {};
    }
    return resolved->host.string();
}

// As Windows: lexical only (nothing need exist); "." and ".." are resolved, never above the drive's
// root, and separators become backslashes; a trailing separator stays.
DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart)
{
    const machine::MachineRoot* root = machine::MachineRoot::current();
    if (!lpFileName || !*lpFileName)
        return fail(ERROR_INVALID_NAME);
    if (!root)
        return fail(ERROR_PATH_NOT_FOUND);
    std::optional<std::string> absolute = machine::absoluteWindowsPath(lpFileName, *root);
    if (!absolute)
        return fail(ERROR_PATH_NOT_FOUND);
    std::vector<std::string> parts;
    const std::string& path = *absolute;
    for (size_t at = 3; at <= path.size();) {
        size_t end = path.find_first_of("\\/", at);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string full = path.substr(0, 2) + "\\";
    for (size_t i = 0; i < parts.size(); ++i)
        full += (i ? "\\" : "") + parts[i];
    const char last = path.back();
    if ((last == '\\' || last == '/') && !parts.empty())
        full += '\\';
    const DWORD n = copyOut(full, lpBuffer, nBufferLength);
    if (lpFilePart && lpBuffer && n < nBufferLength) {
        const size_t slash = full.find_last_of('\\');
        *lpFilePart = slash + 1 < full.size() ? lpBuffer + slash + 1 : nullptr;
    }
    return n;
}

std::string GetDosFileNameA(const char* hostPath)
{
    const machine::MachineRoot* root = machine::MachineRoot::current();
    if (!hostPath || !*hostPath || !root)
        return {};
    return machine::toWindowsPath(hostPath, *root).value_or(std::string());
}

DWORD GetModuleFileNameA(HANDLE hModule, LPSTR lpFilename, DWORD nSize)
{
    if (hModule)
        return fail(ERROR_INVALID_HANDLE);
    const machine::MachineRoot* root = machine::MachineRoot::current();
    std::optional<std::filesystem::path> self = machine::programFile();
    if (!root || !self)
        return fail(ERROR_FILE_NOT_FOUND);
    std::optional<std::string> path = machine::toWindowsPath(*self, *root);
    if (!path)
        return fail(ERROR_FILE_NOT_FOUND);
    if (nSize == 0 || !lpFilename)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    // As Windows: a name that does not fit is cut, still terminated, and the size is returned.
    if (path->size() >= nSize) {
        std::memcpy(lpFilename, path->data(), nSize - 1);
        lpFilename[nSize - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::memcpy(lpFilename, path->c_str(), path->size() + 1);
    return static_cast<DWORD>(path->size());
}
