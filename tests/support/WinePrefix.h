#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace testing_support {

// The variables that point Wine at prefix and keep it quiet and from offering Mono and Gecko,
// followed by a blank, to stand before a command.
std::string wineEnv(const std::filesystem::path& prefix);

enum class ServerEnd {
    Killed,  // ended at once, for set-ups that only need the files
    Awaited, // left to end by itself, so that what the boot started can finish writing
};

// Writes a Wine prefix with `wineboot -i` into folder and waits for its server to end as asked;
// false when wine is missing or leaves no system.reg.
bool makeWinePrefix(const std::filesystem::path& folder, ServerEnd end = ServerEnd::Killed);

// A new prefix under /tmp (its name holds tag) made as above; throws when Wine fails.
std::filesystem::path bootWinePrefix(const char* tag, ServerEnd end);

// Asks `condition` every 20 ms until it holds, for up to 20 seconds (as long as a server takes to
// come up on a loaded machine); whether it came to hold.
bool waitUntil(const std::function<bool()>& condition);

// How many Wine servers run for the prefix, wherever their /tmp is: the processes of a wineserver
// binary whose working folder is named after the prefix's device and inode.
int runningServers(const std::filesystem::path& prefix);

// Ends the Wine server of a prefix when it goes out of scope, so that no test leaves one running.
class WineServerStop {
public:
    explicit WineServerStop(std::filesystem::path prefix) : m_prefix(std::move(prefix)) {}
    ~WineServerStop();
    WineServerStop(const WineServerStop&) = delete;
    WineServerStop& operator=(const WineServerStop&) = delete;

private:
    std::filesystem::path m_prefix;
};

} // namespace testing_support
