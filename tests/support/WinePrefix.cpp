#include "WinePrefix.h"

#include "Shell.h"

#include <cstdlib>
#include <stdexcept>

namespace testing_support {

std::string wineEnv(const std::filesystem::path& prefix)
{
    return "WINEPREFIX=" + shellQuoted(prefix) + " WINEDLLOVERRIDES='mscoree,mshtml=' WINEDEBUG=-all ";
}

bool makeWinePrefix(const std::filesystem::path& folder, ServerEnd end)
{
    const std::string env = wineEnv(folder);
    std::string command = env + "wineboot -i >/dev/null 2>&1; ";
    if (end == ServerEnd::Killed)
        command += env + "wineserver -k >/dev/null 2>&1; ";
    command += env + "wineserver -w >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(folder / "system.reg");
}

std::filesystem::path bootWinePrefix(const char* tag, ServerEnd end)
{
    std::string pattern = std::string("/tmp/pellomarch-") + tag + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp");
    if (!makeWinePrefix(pattern, end))
        throw std::runtime_error("wineboot -i failed");
    return pattern;
}

WineServerStop::~WineServerStop()
{
    runShell(wineEnv(m_prefix) + "wineserver -k");
}

} // namespace testing_support
