#pragma once

#include "Script.h"

#include <filesystem>
#include <string>
#include <vector>

namespace rc {

struct Compilation {
    Script script;
    std::vector<std::filesystem::path> dependencies; // the script, the files it includes, the files it embeds
};

// Reads and parses a script; throws CompileError.
Compilation compile(const std::filesystem::path& script, const std::vector<std::filesystem::path>& includeDirs);

// C++ source that defines the script's afx::res::Module and registers it at static initialisation.
std::string emitModule(const Script& script, const std::string& scriptName);

// A make-style dependency rule, as build tools read it.
std::string depfileRule(const std::string& target, const std::vector<std::filesystem::path>& dependencies);

} // namespace rc
