#pragma once

// What the file handles of this process let others do with their files: each open handle's access
// and share mode, by the host file it has open, so that another opener in the process can be told
// a sharing violation. Other processes' handles are not known here (the host keeps no share modes).
// Only data access takes part, as on Windows: a handle opened for neither reading, writing nor
// deleting clashes with nothing, whatever its share mode.

#include "win/FileIo.h"

#include <filesystem>
#include <functional>

namespace win::detail {

// Runs `open` unless the file at hostFile is open in a handle that does not share `access`
// (GENERIC_READ, GENERIC_WRITE, DELETE) or that has access `shareMode` does not share; false without
// running it on such a clash. The handle `open` returns is recorded with the file (nothing for
// nullptr, or a file that cannot be identified) until forgetOpen. No other opener comes between
// the check and the record.
bool openShared(const std::filesystem::path& hostFile, DWORD access, DWORD shareMode,
                const std::function<const void*()>& open);
void forgetOpen(const void* handle);

// Whether an open of the file with `access` and `shareMode` would be let through now; true for a
// file nobody has open, or one that does not exist.
bool sharingAllows(const std::filesystem::path& hostFile, DWORD access, DWORD shareMode = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);

} // namespace win::detail
