#include "WinePrefix.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace bench_support {

std::filesystem::path bootWinePrefix(const char* tag, WineServer server)
{
    std::string pattern = std::string("/tmp/pellomarch-bench-") + tag + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp");
    const std::filesystem::path prefix = pattern;
    const std::string env = "WINEPREFIX='" + prefix.string() + "' WINEDLLOVERRIDES='mscoree,mshtml=' WINEDEBUG=-all ";
    std::string command = env + "wineboot -i >/dev/null 2>&1; ";
    if (server == WineServer::Killed)
        command += env + "wineserver -k; ";
    command += env + "wineserver -w";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(prefix / "system.reg"))
        throw std::runtime_error("wineboot -i failed");
    return prefix;
}

} // namespace bench_support
