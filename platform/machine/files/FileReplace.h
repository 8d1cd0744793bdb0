#pragma once

// Replacing a host file whole or not at all: the new content goes to a temporary file of the
// program's own beside the file, is flushed, takes the old file's owner, group and mode, and is
// renamed over it; then the folder is flushed. A crash leaves the old file or the new one.

#include "machine/files/HostFile.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace machine {

// The file that a write to `file` changes: `file` itself or, where it is a link, the file at the
// end of its links, so that the link stays a link. With Links::Refuse, `file` itself.
std::filesystem::path replacementTarget(const std::filesystem::path& file, Links links = Links::Follow);

// The program's temporary files are named ".pellomarch-<writer's pid>-<16 hex digits>.tmp"; the
// name does not grow with the target's, so a name near the host's length limit still gets one.
// Only a name of exactly that form is one of them.
bool isTemporaryName(std::string_view name, pid_t* writer = nullptr);
inline constexpr std::size_t TemporaryNameLength = 43; // at most, with the longest pid

// Removes the temporary files in `folder` whose writer has ended (a writer that was killed).
void removeLeftoverTemporaries(const std::filesystem::path& folder);

struct TemporaryFile {
    int fd = -1;
    std::filesystem::path path;
};

// A new, empty temporary file in `folder` (created exclusively: nothing planted at its name is
// followed), readable and writable by its owner only; nullopt with errno set.
std::optional<TemporaryFile> createTemporaryFile(const std::filesystem::path& folder);

// The same, closed again, for a caller that opens it by name.
std::optional<std::filesystem::path> createEmptyTemporaryFile(const std::filesystem::path& folder);

// Gives the written temporary file the owner, group and mode of `target` where it exists (as far
// as the process may; else the mode a new file gets), flushes it, closes it and renames it over
// `target`, then flushes the folder. Returns 0 or the errno of the step that failed; the
// temporary file is gone either way. `beforeRename`, where given, is called once the new content
// is on disk and before it takes the old one's place: what must be on disk first (a journal
// flushed at the same time) is waited for there, and an errno it returns keeps the old file.
int commitTemporaryFile(TemporaryFile& temp, const std::filesystem::path& target,
                        const std::function<int()>& beforeRename = {});

// The whole operation for content at hand. `file` is passed through replacementTarget first.
int replaceFile(const std::filesystem::path& file, const std::vector<std::string_view>& pieces,
                Links links = Links::Follow, const std::function<int()>& beforeRename = {});
int replaceFile(const std::filesystem::path& file, std::string_view bytes, Links links = Links::Follow);

// Moves an existing file of the caller's over `file` as commitTemporaryFile does (owner, group,
// mode, flushes); where the two lie on different file systems the content is copied through a
// temporary file of the target's folder. 0 or an errno (ENOENT when there is no file to replace);
// the replacement is gone on success.
int replaceWithFile(const std::filesystem::path& replacement, const std::filesystem::path& file,
                    Links links = Links::Follow);

// Flushes a folder's entries to disk, so that a file made, renamed or removed in it stays so after
// a crash. 0 or an errno.
int flushFolder(const std::filesystem::path& folder);

// Renames `from` to `to` in one step; `replace` lets it take the place of an existing entry (never
// of a folder), `flush` flushes the folder after. A temporary file of the program's own becomes an
// ordinary file as it moves: it takes the mode that a new file gets. 0 or an errno.
int renameFile(const std::filesystem::path& from, const std::filesystem::path& to, bool replace, bool flush);

} // namespace machine
