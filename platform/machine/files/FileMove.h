#pragma once

// Moving a file whole to a new path, so that it is never lost and is never left in two places
// once a move of it is made again. Within one file system it is one rename that replaces nothing.
// Across two, the file is copied under a temporary name of the program's own beside the new path
// and flushed, renamed into place (replacing nothing), and only then is the original removed: a
// kill leaves the original alone, or the file in both places with the same bytes. A move that
// finds its copy in place already (the same bytes) finishes by removing the original.

#include <filesystem>

namespace machine {

// 0, or an errno: EEXIST where `to` holds another file (or other bytes), EISDIR for a folder;
// across file systems ELOOP where `from` is a link, NotARegularFile where it is no regular file. The new path's folder must exist; both
// folders are flushed. Temporary files that killed movers left beside `to` are removed first.
int moveFileWhole(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether two regular files (links not followed) hold the same bytes.
bool sameFileBytes(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace machine
