#pragma once

// Who keeps a prefix's Wine server running, told to a person: the program that uses the prefix
// and what started it, so that they know what to close before a change can be made.

#include "machine/live/WineServer.h"

#include <filesystem>
#include <optional>
#include <string>

namespace machine {

struct HolderProcess {
    pid_t pid = 0;
    std::string command; // its command line, shortened for a message
};

struct ServerHolder {
    std::filesystem::path prefix;
    RunningServer server;
    // The program that keeps the server running: the oldest Wine program of the prefix that is
    // not one Wine starts by itself, else the server.
    HolderProcess program;
    // What started that program's Wine session, where it is neither a Wine process of the prefix
    // nor above this process (a shell or desktop session both share): a launcher, a sandbox.
    std::optional<HolderProcess> launcher;
};

// The holder of the server that runs for `prefix`; nullopt when none runs.
std::optional<ServerHolder> serverHolder(const std::filesystem::path& prefix);

// The program that holds the server and what started it, for a person.
std::string whoHolds(const ServerHolder& holder);

// Why a change is refused while the server runs, and what to do.
std::string heldByMessage(const ServerHolder& holder);
// The same for the server of `prefix` now, which may have ended since it refused.
std::string heldByMessage(const std::filesystem::path& prefix);
// The one line a listing adds while it reads files that the server may have changed in memory.
std::string heldNote(const ServerHolder& holder);
// The same for the server of `prefix` now; nullopt where none runs.
std::optional<std::string> heldNote(const std::filesystem::path& prefix);

} // namespace machine
