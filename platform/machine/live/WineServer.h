#pragma once

// Whether a Wine server runs for a prefix. Wine keeps the registry in memory while its server
// runs and writes it back when the server ends, so nothing else may write the files meanwhile.

#include <filesystem>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace machine {

class WineServer {
public:
    // The lock files a server of `prefix` would hold: `server-<dev>-<inode>/lock` under
    // /tmp/.wine-<uid>, or under the /tmp folder that the prefix's `wineserver` file names.
    static std::vector<std::filesystem::path> lockFiles(const std::filesystem::path& prefix);
    // True when one of those files carries another process's write lock.
    static bool isRunning(const std::filesystem::path& prefix);
    // The process that holds that lock, the running server; nullopt when none does.
    static std::optional<pid_t> process(const std::filesystem::path& prefix);
    // The `wine` loader installed beside the running server's own binary ("wine64" beside
    // "wineserver64"), so that the prefix is reached by the Wine that serves it; nullopt when no
    // server runs or no loader lies beside it.
    static std::optional<std::filesystem::path> loader(const std::filesystem::path& prefix);
};

} // namespace machine
