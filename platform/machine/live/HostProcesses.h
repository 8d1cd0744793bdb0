#pragma once

// The host's running processes as /proc shows them to this one. Only processes of the same user
// (or every process, for root) can be looked into; a process that cannot be read, or that ended
// meanwhile, answers nullopt.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace machine::host_processes {

// Every process id under /proc, in no particular order.
std::vector<pid_t> all();
// The processes that hold a POSIX write lock, from the host's table of file locks (/proc/locks):
// a few, where all() are hundreds; nullopt where the table cannot be read.
std::optional<std::vector<pid_t>> writeLockHolders();

// Where a link of the process's /proc folder ("cwd", "exe", "root") leads, as that process names
// it, within its own root and mount namespace; " (deleted)" is taken off a removed target.
std::optional<std::filesystem::path> link(pid_t pid, const char* name);

// The process's arguments, as it started or as it has rewritten them.
std::optional<std::vector<std::string>> arguments(pid_t pid);
// Those arguments joined by blanks, for a person to read.
std::optional<std::string> commandLine(pid_t pid);

// A variable of the environment the process started with.
std::optional<std::string> environmentValue(pid_t pid, std::string_view name);

struct Lineage {
    pid_t parent = 0;
    unsigned long long started = 0; // in clock ticks since the host started
};
std::optional<Lineage> lineage(pid_t pid);

// This process and every process above it, up to the first one.
std::vector<pid_t> ownAncestry();

// Whether two paths lead to the same file (device and inode), following links.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// The /proc path of something the process sees: `path` resolved within the process's own root.
std::filesystem::path seenBy(pid_t pid, const std::filesystem::path& path);

} // namespace machine::host_processes
