#pragma once

// What the command line asks for, read against the table of commands and their options.

#include "cli/formats/Format.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum ExitCode { Done = 0, Failed = 1, UsageError = 2 };

struct Invocation {
    std::string command; // empty for the program's own --help and --version
    bool help = false;
    bool version = false;
    Format format = Format::Table;
    bool wide = false; // the table's cells whole, whatever the terminal's width
    std::optional<std::filesystem::path> prefix;
    bool all = false;
    std::vector<std::string> arguments;
};

struct Parsed {
    std::optional<Invocation> invocation;
    std::string error; // a usage error, when invocation is empty
};

Parsed parseCommandLine(const std::vector<std::string_view>& arguments);

// The help of one command, or of the program for an empty name.
std::string helpText(std::string_view command);
std::string versionText();

} // namespace cli
