#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace testing_support {

// A prefix's Wine server run as a sandboxed launcher runs one: from the script
// `sandbox-launcher.sh`, in a mount namespace of its own (a user namespace too, where this process
// is not root) with a tmpfs on /tmp, its only temporary folder, and the prefix bound at its own
// path. The launcher starts the server, runs `inside` (shell commands, Wine's environment set) and
// leaves a Wine program running (ping.exe) until the server is ended.
class SandboxedServer {
public:
    SandboxedServer(const std::filesystem::path& prefix, const std::string& inside = "");
    ~SandboxedServer(); // ends it
    SandboxedServer(const SandboxedServer&) = delete;
    SandboxedServer& operator=(const SandboxedServer&) = delete;

    // What this host lacks for a sandbox, for a test to report itself skipped; empty where it has it.
    const std::string& unavailable() const { return m_unavailable; }
    // Until it is ended; false also where the launcher failed, whose output log() shows.
    bool running() const { return m_running; }
    std::string log() const;
    // Ends the server from inside, as closing the sandboxed program does: the server writes the
    // registry it holds, and the launcher ends.
    void end();

private:
    std::filesystem::path m_folder;
    std::FILE* m_launcher = nullptr; // its standard input: the launcher ends the server at its end
    std::string m_unavailable;
    bool m_running = false;
};

} // namespace testing_support
