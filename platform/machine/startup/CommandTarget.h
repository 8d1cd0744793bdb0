#pragma once

// The program a command line starts, found as CreateProcess finds it in a command whose path is
// not quoted: at each blank, the text before it is tried as a path (".exe" added where it has no
// extension), shortest first; a name without a folder is looked for along the search path.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace machine::startup {

struct CommandTarget {
    std::string path; // a Windows path
    bool exists = false;
    std::size_t length = 0; // how much of the command (blanks before it included) names it
};

// `exists` answers for absolute Windows paths; `searchPath` holds the folders for a bare name.
CommandTarget findTarget(std::string_view command, const std::vector<std::string>& searchPath,
                         const std::function<bool(std::string_view)>& exists);

} // namespace machine::startup
