#include "win/HostPath.h"

#include "machine/files/HostFile.h"
#include "machine/paths/Junctions.h"
#include "machine/root/MachineRoot.h"
#include "machine/paths/PathMapping.h"

#include <cerrno>

namespace win::detail {

std::optional<std::filesystem::path> hostPathInExistingFolder(LPCSTR path, bool creating)
{
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    const machine::MachineRoot* root = machine::MachineRoot::current();
    std::optional<std::string> full = root ? machine::absoluteWindowsPath(path, *root) : std::nullopt;
    if (!full) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    machine::ResolvedPath resolved = machine::resolveWindowsPath(*full, *root);
    switch (resolved.error) {
    case machine::PathError::None: break;
    case machine::PathError::InvalidName: SetLastError(ERROR_INVALID_NAME); return std::nullopt;
    case machine::PathError::TooLong: SetLastError(ERROR_FILENAME_EXCED_RANGE); return std::nullopt;
    case machine::PathError::NoSuchDrive: SetLastError(ERROR_PATH_NOT_FOUND); return std::nullopt;
    }
    if (!resolved.parentExists) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    if (int error = creating ? machine::createJunctionTarget(resolved) : 0) {
        SetLastError(errorFromErrno(error));
        return std::nullopt;
    }
    return resolved.host;
}

DWORD errorFromErrno(int error)
{
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:
    case ENXIO:
    case machine::NotARegularFile: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    default: return ERROR_WRITE_FAULT;
    }
}

} // namespace win::detail
