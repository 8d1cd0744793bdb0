#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// The variables that point Wine at prefix and keep it quiet and from offering Mono and Gecko,
// followed by a blank, to stand before a command.
std::string wineEnv(const std::filesystem::path& prefix);

// Writes a Wine prefix with wineboot into folder and ends its server; false when wine is missing
// or fails.
bool makeWinePrefix(const std::filesystem::path& folder);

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
