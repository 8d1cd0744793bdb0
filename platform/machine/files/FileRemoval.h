#pragma once

// Removing a file of the machine as Windows does: a folder is no file, and a read-only file
// (one that nobody may write) is refused, even where the host would let it go.

#include <filesystem>

namespace machine {

// 0, or EISDIR for a folder (or a link to one), EACCES for a read-only file, else the host's errno.
// A link is removed itself, never what it names.
int removeFile(const std::filesystem::path& file);

} // namespace machine
