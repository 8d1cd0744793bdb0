// The program a command starts, found as CreateProcess finds it, and the variables and search
// path of a Wine prefix it is found with.

#include "machine/paths/Environment.h"
#include "machine/startup/CommandTarget.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace machine::startup;

struct TargetCase {
    const char* command;
    std::set<std::string> files;
    const char* path;
    bool exists;
    std::size_t length;
};

TEST(FindTarget, AsCreateProcessReadsAnUnquotedPath)
{
    const std::vector<std::string> search { "C:\\windows\\system32", "C:\\windows" };
    const std::vector<TargetCase> cases = {
        { "C:\\Program Files\\Vendor\\app.exe -x", { "C:\\Program Files\\Vendor\\app.exe" }, "C:\\Program Files\\Vendor\\app.exe", true, 31 },
        // ".exe" added where the candidate has no extension
        { "C:\\Program Files\\Vendor\\app -x", { "C:\\Program Files\\Vendor\\app.exe" }, "C:\\Program Files\\Vendor\\app.exe", true, 27 },
        // the shortest candidate that exists wins, as on Windows
        { "C:\\Program Files\\Vendor\\app.exe -x", { "C:\\Program.exe", "C:\\Program Files\\Vendor\\app.exe" }, "C:\\Program.exe", true, 10 },
        { "  \"C:\\Program Files\\a b.exe\" /x", { "C:\\Program Files\\a b.exe" }, "C:\\Program Files\\a b.exe", true, 28 },
        { "\"C:\\Program Files\\a b.exe\" /x", {}, "C:\\Program Files\\a b.exe", false, 26 },
        // a bare name along the search path, with and without its extension
        { "notepad.exe foo.txt", { "C:\\windows\\system32\\notepad.exe" }, "C:\\windows\\system32\\notepad.exe", true, 11 },
        { "winemenubuilder -a -r", { "C:\\windows\\winemenubuilder.exe" }, "C:\\windows\\winemenubuilder.exe", true, 15 },
        // nothing exists: the longest candidate that names a program, else the first word
        { "C:\\Program Files\\Gone\\app.exe /x", {}, "C:\\Program Files\\Gone\\app.exe", false, 29 },
        { "C:\\Program Files\\Gone\\app /x", {}, "C:\\Program", false, 10 },
        { "", {}, "", false, 0 },
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.command);
        CommandTarget target = findTarget(c.command, search, [&](std::string_view path) { return c.files.count(std::string(path)) > 0; });
        EXPECT_EQ(target.path, c.path);
        EXPECT_EQ(target.exists, c.exists);
        EXPECT_EQ(target.length, c.length);
    }
}

TEST(FindTarget, SearchPathAndEnvironmentOfAWinePrefix)
{
    EXPECT_EQ(machine::searchFolders("%SystemRoot%\\system32;%SYSTEMROOT%;;%windir%\\system32\\wbem", "C:\\windows"),
              (std::vector<std::string> { "C:\\windows\\system32", "C:\\windows", "C:\\windows\\system32\\wbem" }));
    EXPECT_EQ(machine::expandEnvironment("%ProgramFiles%\\a %unknown% 100%", "C:\\windows"), "C:\\Program Files\\a %unknown% 100%");
}

} // namespace
