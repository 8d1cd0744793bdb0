#pragma once

// Reading host files without ever waiting on one that is not a file: a FIFO, a device or a socket
// at a file's name is refused before a byte is read.

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

struct stat;

namespace machine {

// errno for something at a file's name that is neither a regular file nor a folder.
inline constexpr int NotARegularFile = EINVAL;

enum class Links { Follow, Refuse };

// Opens an existing regular file read-only and non-blocking; -1 with errno set otherwise (EISDIR
// for a folder, NotARegularFile for a FIFO, device or socket, ELOOP for a link when refused).
// `info` receives the file's status when given.
int openRegularFile(const std::filesystem::path& file, Links links = Links::Follow, struct stat* info = nullptr);

// The rest of an open file, at most maxBytes; nullopt with errno set (EFBIG past the cap).
std::optional<std::string> readRest(int fd, std::size_t maxBytes);

// A whole regular file of at most maxBytes; nullopt with errno set when it cannot be read.
std::optional<std::string> readHostFile(const std::filesystem::path& file, std::size_t maxBytes,
                                        Links links = Links::Follow);

// The host file of the running program; nullopt when the host does not say.
std::optional<std::filesystem::path> programFile();

// The permission bits the process's umask takes from a new file or folder.
mode_t creationMask();

// What an errno of these functions means, for messages: "not a regular file" for NotARegularFile.
std::string describeHostFileError(int error);

} // namespace machine
