#pragma once

// The host path of a Windows path, for the file functions.

#include "win/WinTypes.h"

#include <filesystem>
#include <optional>

namespace win::detail {

// The host path of a Windows path whose folder exists; nullopt with the last error set otherwise
// (ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME, ERROR_FILENAME_EXCED_RANGE, ERROR_INVALID_PARAMETER).
// With `creating`, a junction's missing target folder that the path lies in is made first.
std::optional<std::filesystem::path> hostPathInExistingFolder(LPCSTR path, bool creating = false);

// The Windows error for an errno of a host file operation.
DWORD errorFromErrno(int error);

} // namespace win::detail
