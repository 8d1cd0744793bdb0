/*
 * Checks where the user's folders are looked for: an absolute XDG variable is taken as it is,
 * anything else falls back to a folder below home, and home is HOME or, without it, the password
 * entry's folder. Each ScopedEnv sets or unsets one variable for its block, so an expectation has
 * to stand inside the block of the setting it is about.
 */
#include "machine/root/UserFolders.h"
#include "TestFolder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace folders = machine::user_folders;
using testing_support::ScopedEnv;

namespace {

struct Case {
    const char* variable;
    // Called anew under each setting, so a folder remembered from an earlier call would fail the
    // next expectation.
    std::filesystem::path (*folder)();
    const char* fallback; // below the home folder
};

const Case Cases[] = {
    { "XDG_DATA_HOME", folders::dataHome, ".local/share" },
    { "XDG_STATE_HOME", folders::stateHome, ".local/state" },
    { "XDG_CONFIG_HOME", folders::configHome, ".config" },
};

TEST(UserFolders, AnAbsoluteVariableWinsAndAnythingElseFallsBackBelowHome)
{
    ScopedEnv home("HOME", "/home/tester");
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.variable);
        {
            ScopedEnv set(c.variable, "/elsewhere/x");
            EXPECT_EQ(c.folder(), "/elsewhere/x");
        }
        // Unset, empty and relative, in that order; all three must give the same fallback, such as
        // /home/tester/.config.
        for (std::optional<std::string> ignored : { std::optional<std::string>(), std::optional<std::string>(""),
                                                    std::optional<std::string>("relative/x") }) {
            ScopedEnv set(c.variable, ignored);
            EXPECT_EQ(c.folder(), std::filesystem::path("/home/tester") / c.fallback);
        }
    }
}

TEST(UserFolders, WithoutHomeThePasswordEntryGivesTheHomeFolder)
{
    ScopedEnv home("HOME", std::nullopt);
    ScopedEnv state("XDG_STATE_HOME", "relative");
    const passwd* entry = ::getpwuid(::getuid());
    if (!entry || !entry->pw_dir || !*entry->pw_dir)
        GTEST_SKIP() << "this user has no password entry with a home folder";
    EXPECT_EQ(folders::home(), entry->pw_dir);
    EXPECT_EQ(folders::stateHome(), std::filesystem::path(entry->pw_dir) / ".local/state");
}

TEST(UserFolders, TheRuntimeFolderHasNoDefault)
{
    {
        // Unlike the folders above, this one gives an empty path when unset, which callers have to
        // handle.
        ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
        EXPECT_TRUE(folders::runtimeFolder().empty());
    }
    ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(folders::runtimeFolder(), "/run/user/1000");
}

} // namespace
