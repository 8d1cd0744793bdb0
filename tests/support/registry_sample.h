#pragma once

// A system.reg as `wineboot -i` writes it, made once per build folder and shared by the tests that
// need a real one (a few seconds the first time).

#include "WinePrefix.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace testing_support {

inline std::filesystem::path wineSampleRegistry()
{
    namespace fs = std::filesystem;
    fs::path folder = PELLOMARCH_REGISTRY_SAMPLE_DIR;
    fs::path file = folder / "system.reg";
    fs::create_directories(folder);
    int lock = ::open((folder / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
        throw std::runtime_error("cannot lock the sample folder");
    if (!fs::exists(file)) {
        fs::path prefix = folder / "prefix";
        fs::remove_all(prefix);
        if (!makeWinePrefix(prefix, ServerEnd::Awaited)) {
            ::close(lock);
            throw std::runtime_error("wineboot -i did not make a prefix");
        }
        fs::rename(prefix / "system.reg", folder / "system.reg.new");
        fs::rename(folder / "system.reg.new", file);
        std::ifstream named(prefix / "wineserver");
        std::string name;
        if (std::getline(named, name) && !name.empty() && name.find('/') == std::string::npos)
            fs::remove_all(fs::path("/tmp") / name); // the server has ended: its folder goes too
        fs::remove_all(prefix);
    }
    ::close(lock);
    return file;
}

} // namespace testing_support
