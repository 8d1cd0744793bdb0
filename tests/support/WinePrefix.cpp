#include "WinePrefix.h"

#include "Shell.h"

#include <cstdlib>

namespace testing_support {

std::string wineEnv(const std::filesystem::path& prefix)
{
    return "WINEPREFIX=" + shellQuoted(prefix) + " WINEDLLOVERRIDES='mscoree,mshtml=' WINEDEBUG=-all ";
}

bool makeWinePrefix(const std::filesystem::path& folder)
{
    const std::string env = wineEnv(folder);
    const std::string command = env + "wineboot -i >/dev/null 2>&1 && " + env + "wineserver -k >/dev/null 2>&1; " + env
                                + "wineserver -w >/dev/null 2>&1; test -f " + shellQuoted(folder / "system.reg");
    return std::system(command.c_str()) == 0;
}

WineServerStop::~WineServerStop()
{
    runShell(wineEnv(m_prefix) + "wineserver -k");
}

} // namespace testing_support
