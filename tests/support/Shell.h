#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

struct ShellOutput {
    int status = -1; // as pclose gives it; -1 when the shell could not be started
    std::string text;
};

enum class StandardError { Captured, Discarded };

// Runs command with /bin/sh and gives its exit status and its standard output, followed by its
// standard error where that is captured.
ShellOutput runShell(const std::string& command, StandardError error = StandardError::Captured);

// True when the shell finds program on PATH.
bool installed(const char* program);

// text as one word of the shell, whatever quotation marks it holds.
std::string shellQuoted(const std::string& text);
inline std::string shellQuoted(const char* text) { return shellQuoted(std::string(text)); }
inline std::string shellQuoted(const std::filesystem::path& path) { return shellQuoted(path.string()); }

} // namespace testing_support
