#include "WinePrefix.h"

#include "Shell.h"
#include "TestFolder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace testing_support {

std::string wineEnv(const std::filesystem::path& prefix)
{
    return "WINEPREFIX=" + shellQuoted(prefix) + " WINEDLLOVERRIDES='mscoree,mshtml=' WINEDEBUG=-all ";
}

namespace {

bool bootOnce(const std::filesystem::path& folder, ServerEnd end, const std::filesystem::path& log)
{
    const std::string env = wineEnv(folder);
    // wineboot's own status decides: one that was cut short leaves a system.reg of a few keys.
    std::string command = env + "wineboot -i >" + shellQuoted(log) + " 2>&1; booted=$?; ";
    if (end == ServerEnd::Killed)
        command += env + "wineserver -k >/dev/null 2>&1; ";
    command += env + "wineserver -w >/dev/null 2>&1; exit $booted";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(folder / "system.reg");
}

} // namespace

bool makeWinePrefix(const std::filesystem::path& folder, ServerEnd end)
{
    // Under a loaded machine wineboot now and then gives up at once; a second boot of an emptied
    // folder tells that apart from a Wine that cannot boot at all, whose output is then shown.
    const std::filesystem::path log = folder.string() + ".wineboot.log";
    bool booted = false;
    for (int attempt = 0; attempt < 2 && !booted; ++attempt) {
        if (attempt > 0) {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
                std::filesystem::remove_all(entry.path(), ec);
        }
        booted = bootOnce(folder, end, log);
        if (!booted)
            std::fprintf(stderr, "wineboot -i in %s failed:\n%s\n", folder.c_str(), readFile(log).c_str());
    }
    std::error_code ec;
    std::filesystem::remove(log, ec);
    return booted;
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

bool waitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int runningServers(const std::filesystem::path& prefix)
{
    struct stat st {};
    if (::stat(prefix.c_str(), &st) != 0)
        return 0;
    char leaf[64];
    std::snprintf(leaf, sizeof leaf, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    int count = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::error_code unreadable;
        const std::filesystem::path cwd = std::filesystem::read_symlink(entry.path() / "cwd", unreadable);
        const std::filesystem::path exe = std::filesystem::read_symlink(entry.path() / "exe", unreadable);
        if (cwd.filename() == leaf && exe.filename().string().starts_with("wineserver"))
            ++count;
    }
    return count;
}

WineServerStop::~WineServerStop()
{
    runShell(wineEnv(m_prefix) + "wineserver -k");
}

} // namespace testing_support
