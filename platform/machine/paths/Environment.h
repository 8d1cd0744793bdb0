#pragma once

// The environment variables a Windows path may name, as a Wine prefix sets them for every process,
// and the folders of a PATH text.

#include <string>
#include <string_view>
#include <vector>

namespace machine {

// %SystemRoot% and %windir% (both `windir`), %SystemDrive%, %ProgramFiles%, %ProgramFiles(x86)%,
// %ProgramW6432%, %CommonProgramFiles%, %ProgramData% and %ALLUSERSPROFILE%, named without regard
// to case; any other text, a variable of another name included, stays as it is.
std::string expandEnvironment(std::string_view text, std::string_view windir);

// The folders of a PATH text (';'-separated, empty parts left out), each expanded as above.
std::vector<std::string> searchFolders(std::string_view pathText, std::string_view windir);

} // namespace machine
