#pragma once

// The program a command line starts, found as CreateProcess finds it in a command whose path is
// not quoted: at each blank, the text before it is tried as a path (".exe" added where it has no
// extension), shortest first; a name without a folder is looked for along the search path.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct Target {
    std::string path; // a Windows path
    bool exists = false;
    std::size_t length = 0; // how much of the command (blanks before it included) names it
};

// `exists` answers for absolute Windows paths; `searchPath` holds the folders for a bare name.
Target findTarget(std::string_view command, const std::vector<std::string>& searchPath,
                  const std::function<bool(std::string_view)>& exists);

// The folders of a PATH text (';'-separated), with %SystemRoot% and %windir% replaced by windir.
std::vector<std::string> searchFolders(std::string_view pathText, std::string_view windir);

// %SystemRoot%, %windir%, %SystemDrive%, %ProgramFiles% ... as a Wine prefix sets them; others stay.
std::string expandEnvironment(std::string_view text, std::string_view windir);

} // namespace cli
