#pragma once

// pellomarch-registry.exe (see RegistryHelperProtocol.h) running under the Wine of a server: one
// Windows process reads every key a command needs and makes its changes, where Wine's registry
// tool costs a process, and a start of Wine's loader, for each key. A helper is kept for the
// requests that follow (a window's start, a command's read and then its change) and ends by
// itself after a short while without one, so that it keeps no server running.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace machine {

class RegistryHelper {
public:
    // What it is run with: the server's own loader, the prefix, the TMPDIR under which that
    // loader finds the server; and the server's process, since a helper ends with its server.
    struct Reach {
        std::filesystem::path wine, prefix, temporaryFolder;
        pid_t server = 0;
        bool operator==(const Reach&) const = default;
    };

    enum class Exchange {
        Answered,
        NotStarted, // no helper could be run: nothing was sent
        Lost,       // it ended or did not answer in time after taking the request, which may be part made
    };

    // The helper program as installed beside this one (libexec/pellomarch/ above this program's
    // folder, as in the build tree); nullopt where there is none, or where PELLOMARCH_REGISTRY_HELPER
    // is set and empty (Wine's registry tool alone, then). Set and not empty, it names the program.
    static std::optional<std::filesystem::path> program();

    // The helper kept for `reach`, started where none runs.
    static std::shared_ptr<RegistryHelper> forServer(const Reach& reach);

    // Sends `request` (framed, see RegistryHelperProtocol.h) and takes the answer's bytes.
    Exchange exchange(const std::string& request, std::string& answer);

    ~RegistryHelper();
    RegistryHelper(const RegistryHelper&) = delete;
    RegistryHelper& operator=(const RegistryHelper&) = delete;

private:
    explicit RegistryHelper(Reach reach)
        : m_reach(std::move(reach))
    {
    }
    bool start();
    void end();
    // Whether it ended by itself for want of requests, taking none.
    bool endedIdle();

    Reach m_reach;
    pid_t m_pid = -1;
    pid_t m_owner = -1; // the process that started it: a forked child starts its own
    int m_input = -1, m_output = -1;
    std::optional<int> m_ended; // its wait status, once reaped
};

} // namespace machine
