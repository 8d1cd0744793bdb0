/*
 * Reads from /proc what the host knows of its processes: ids, arguments, environment, parents,
 * folders and write locks. Each function opens and parses its source anew and no state is kept
 * between calls, so two answers about one pid may describe different moments. The parsers for
 * arguments, environment and lineage share one size-bounded reader and pass a failed read on as
 * nullopt. commandLine() builds on arguments(), and ownAncestry() climbs by repeated calls of
 * lineage().
 */
#include "machine/live/HostProcesses.h"

#include "machine/files/HostFile.h"

#include <cstdlib>
#include <dirent.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace machine::host_processes {

namespace {

// An environment can hold up to a quarter of the stack limit; more than any process here needs.
constexpr std::size_t MaxProcFile = 1 << 20;

std::string procPath(pid_t pid, const char* name)
{
    return "/proc/" + std::to_string(pid) + "/" + name;
}

std::optional<std::string> procFile(pid_t pid, const char* name)
{
    return readHostFile(procPath(pid, name), MaxProcFile);
}

} // namespace

std::vector<pid_t> all()
{
    std::vector<pid_t> pids;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return pids;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // The whole name must be a number: "1234" passes, while "self" gives 0 and "12ab" leaves
        // `end` short of the terminator.
        if (pid > 0 && end && *end == '\0')
            pids.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return pids;
}

std::optional<std::vector<pid_t>> writeLockHolders()
{
    std::optional<std::string> table = readHostFile("/proc/locks", MaxProcFile);
    if (!table)
        return std::nullopt;
    // "1: POSIX  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; a waiter's line has "->" after the number.
    std::vector<pid_t> pids;
    std::istringstream lines(*table);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string number, kind, mode, access, pid;
        // A waiter's line reads "1: -> POSIX ADVISORY WRITE 1234", so `kind` becomes "->" and the
        // line is passed over. A process with several write locks appears once for each.
        if (words >> number >> kind >> mode >> access >> pid && kind == "POSIX" && access == "WRITE") {
            const long value = std::strtol(pid.c_str(), nullptr, 10);
            if (value > 0)
                pids.push_back(static_cast<pid_t>(value));
        }
    }
    return pids;
}

std::optional<std::filesystem::path> link(pid_t pid, const char* name)
{
    char target[4096];
    const ssize_t length = ::readlink(procPath(pid, name).c_str(), target, sizeof target);
    // readlink adds no terminator and does not report a cut, so a target that fills the buffer may
    // be incomplete and counts as a failure.
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof target)
        return std::nullopt;
    std::string_view text(target, static_cast<std::size_t>(length));
    constexpr std::string_view Deleted = " (deleted)";
    if (text.ends_with(Deleted))
        text.remove_suffix(Deleted.size());
    return std::filesystem::path(text);
}

std::optional<std::vector<std::string>> arguments(pid_t pid)
{
    std::optional<std::string> bytes = procFile(pid, "cmdline");
    if (!bytes)
        return std::nullopt;
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < bytes->size()) {
        // "wine\0reg\0" gives two words, and an empty argument between two zeros is kept as an
        // empty string. Without a closing zero, the remaining bytes form the last word.
        std::size_t end = bytes->find('\0', start);
        if (end == std::string::npos)
            end = bytes->size();
        out.push_back(bytes->substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::optional<std::string> commandLine(pid_t pid)
{
    std::optional<std::vector<std::string>> words = arguments(pid);
    if (!words)
        return std::nullopt;
    std::string line;
    for (const std::string& word : *words)
        line += (line.empty() ? "" : " ") + word;
    // Wine writes a program's own command line over its arguments and pads the rest with blanks.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\0'))
        line.pop_back();
    return line;
}

std::optional<std::string> environmentValue(pid_t pid, std::string_view name)
{
    std::optional<std::string> bytes = procFile(pid, "environ");
    if (!bytes)
        return std::nullopt;
    std::string_view rest(*bytes);
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\0'), rest.size());
        const std::string_view entry = rest.substr(0, end);
        // Requiring "=" right after the name keeps "WINE" from matching "WINEPREFIX=/a". The first
        // match wins, and "NAME=" answers with an empty string, not nullopt.
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
            return std::string(entry.substr(name.size() + 1));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return std::nullopt;
}

std::optional<Lineage> lineage(pid_t pid)
{
    std::optional<std::string> stat = procFile(pid, "stat");
    // The name in parentheses may hold blanks and parentheses itself; the fields follow the last.
    const std::size_t close = stat ? stat->rfind(')') : std::string::npos;
    if (close == std::string::npos)
        return std::nullopt;
    std::vector<std::string_view> fields;
    std::string_view rest = std::string_view(*stat).substr(close + 1);
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        const std::size_t end = std::min(rest.find(' '), rest.size());
        fields.push_back(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    // After the name: state, parent, ..., the start time as the 20th.
    if (fields.size() < 20)
        return std::nullopt;
    // The state is fields[0], so the parent is fields[1] and the 20th field is fields[19]. In "42
    // (a) b) S 7 ..." the cut after the last parenthesis makes "S" the state and 7 the parent.
    return Lineage{ static_cast<pid_t>(std::strtol(std::string(fields[1]).c_str(), nullptr, 10)),
                    std::strtoull(std::string(fields[19]).c_str(), nullptr, 10) };
}

std::vector<pid_t> ownAncestry()
{
    std::vector<pid_t> chain{ ::getpid() };
    // The climb ends at a parent of 0 or a process that cannot be read; the bound ends it too
    // should ids be reused meanwhile and form a loop.
    while (chain.size() < 4096) {
        std::optional<Lineage> up = lineage(chain.back());
        if (!up || up->parent <= 0)
            break;
        chain.push_back(up->parent);
    }
    return chain;
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    struct stat first {}, second {};
    // A path that cannot be examined equals nothing, so two missing files are not the same file.
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

std::filesystem::path seenBy(pid_t pid, const std::filesystem::path& path)
{
    // Joining an absolute path would replace the left side, so the leading slash is dropped:
    // "/home/a" for pid 12 becomes "/proc/12/root/home/a".
    return std::filesystem::path(procPath(pid, "root")) / path.relative_path();
}

} // namespace machine::host_processes
