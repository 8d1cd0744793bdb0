/*
 * Works out the host user's folders from the environment and the password entry, afresh at each
 * call, with nothing cached. The data, state and config folders go through belowHome, which builds
 * on home() only when the variable gives no absolute path.
 */
#include "machine/root/UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace machine::user_folders {

namespace {

std::filesystem::path absoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || *value != '/')
        return {};
    return value;
}

std::filesystem::path belowHome(const char* variable, std::initializer_list<const char*> fallback)
{
    if (std::filesystem::path set = absoluteVariable(variable); !set.empty())
        return set;
    std::filesystem::path folder = home();
    if (folder.empty())
        return {};
    // With HOME=/home/a and XDG_CONFIG_HOME unset, the single part ".config" gives
    // /home/a/.config.
    for (const char* part : fallback)
        folder /= part;
    return folder;
}

} // namespace

std::filesystem::path home()
{
    if (const char* value = std::getenv("HOME"); value && *value)
        return value;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return entry->pw_dir;
    return {};
}

std::filesystem::path dataHome() { return belowHome("XDG_DATA_HOME", { ".local", "share" }); }

std::filesystem::path stateHome() { return belowHome("XDG_STATE_HOME", { ".local", "state" }); }

std::filesystem::path configHome() { return belowHome("XDG_CONFIG_HOME", { ".config" }); }

std::filesystem::path runtimeFolder() { return absoluteVariable("XDG_RUNTIME_DIR"); }

std::string userName()
{
    // Here the password entry goes before the variable, the reverse of home(). The fixed last
    // resort keeps the name from ever being empty.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name && *entry->pw_name)
        return entry->pw_name;
    const char* user = std::getenv("USER");
    return user && *user ? user : "user";
}

} // namespace machine::user_folders
