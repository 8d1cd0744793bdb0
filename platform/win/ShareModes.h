#pragma once

// What the file handles of this process let others do with their files: each open handle's access
// and share mode, by the host file it has open, so that another opener in the process can be told
// a sharing violation. Other processes' handles are not known here.

#include "win/WinTypes.h"

#include <filesystem>

namespace win::detail {

// Records the handle's file (nothing when the file cannot be identified) until forgetOpen.
void recordOpen(const void* handle, const std::filesystem::path& hostFile, DWORD access, DWORD shareMode);
void forgetOpen(const void* handle);

// false when a handle open on the file does not share the access asked for (GENERIC_READ,
// GENERIC_WRITE); true for a file nobody has open, or one that does not exist.
bool sharingAllows(const std::filesystem::path& hostFile, DWORD access);

} // namespace win::detail
