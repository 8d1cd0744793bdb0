#pragma once

#include <filesystem>

namespace bench_support {

enum class WineServer {
    Killed,  // ended at once, for set-ups that only need the files
    Awaited, // left to end by itself, so that what the boot started can finish writing
};

// A new prefix under /tmp (its name holds tag) that `wineboot -i` made, its server ended as
// asked; throws when Wine fails or leaves no system.reg.
std::filesystem::path bootWinePrefix(const char* tag, WineServer server);

} // namespace bench_support
