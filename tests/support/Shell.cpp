#include "Shell.h"

#include <array>
#include <cstdio>

namespace testing_support {

ShellOutput runShell(const std::string& command, StandardError error)
{
    ShellOutput out;
    const char* redirect = error == StandardError::Captured ? " 2>&1" : " 2>/dev/null";
    FILE* pipe = ::popen((command + redirect).c_str(), "r");
    if (!pipe)
        return out;
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        out.text.append(buffer.data(), n);
    out.status = ::pclose(pipe);
    return out;
}

bool installed(const char* program)
{
    return runShell(std::string("command -v ") + program).status == 0;
}

std::string shellQuoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace testing_support
