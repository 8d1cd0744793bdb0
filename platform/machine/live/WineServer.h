#pragma once

// Whether a Wine server runs for a prefix, and whether this process's Wine can reach it. Wine keeps
// the registry in memory while its server runs and writes it back when the server ends (and now
// and then meanwhile), so nothing else may write the files.
//
// A server works in its own folder, `server-<dev>-<inode>` after the prefix's device and inode
// (in hex), under `/tmp/.wine-<uid>`, or with Debian's Wine under `$TMPDIR/<name>` where the
// prefix's `wineserver` file holds the name. That folder is its working folder, and the server
// holds a write lock on its `lock` file, so the working folders of the processes that hold write
// locks find a server wherever its /tmp is, a sandbox's own included.

#include <filesystem>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace machine {

// A Wine server that runs for a prefix, as this process finds it.
struct RunningServer {
    pid_t pid = 0; // 0 where its lock names a process that this one cannot see
    // Its folder (lock and socket) as this process reaches it; empty for a server behind a /tmp
    // of its own, as a sandbox runs one, which no Wine of ours can talk to.
    std::filesystem::path folder;

    bool reachable() const { return !folder.empty(); }
};

// What this process's Wine needs to talk to a running server.
struct ServerAccess {
    std::filesystem::path wine; // the loader beside the server's own binary
    // The TMPDIR under which Wine looks for the server's folder: the folder's grandparent.
    std::filesystem::path temporaryFolder;
    pid_t server = 0;
};

class WineServer {
public:
    // The lock files a server of `prefix` would hold where it runs beside this process: under
    // /tmp/.wine-<uid>, or under the folder that the prefix's `wineserver` file names in /tmp or
    // in this process's TMPDIR.
    static std::vector<std::filesystem::path> lockFiles(const std::filesystem::path& prefix);
    // The server of `prefix`: one that cannot be reached where there is one, since it decides
    // that nothing may change; nullopt where none runs.
    static std::optional<RunningServer> find(const std::filesystem::path& prefix);
    static bool isRunning(const std::filesystem::path& prefix);
    // The server's process; nullopt when none runs.
    static std::optional<pid_t> process(const std::filesystem::path& prefix);
    // How to reach the server; nullopt when none runs, it cannot be reached, or no `wine` lies
    // beside its binary ("wine64" beside "wineserver64"), so that the prefix is reached by the
    // Wine that serves it.
    static std::optional<ServerAccess> access(const std::filesystem::path& prefix);
    static std::optional<std::filesystem::path> loader(const std::filesystem::path& prefix);
};

} // namespace machine
