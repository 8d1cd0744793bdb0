#pragma once

#include "Script.h"
#include "Token.h"

#include <filesystem>
#include <vector>

namespace rc {

// Turns the preprocessed tokens into a Script. Files named by BITMAP and ICON statements are read
// here, relative to the file that names them and then to the include folders, and checked to be
// well-formed BMP and ICO files; their paths are added to `files`.
Script parse(const std::vector<Token>& tokens, const std::vector<std::filesystem::path>& includeDirs,
             std::vector<std::filesystem::path>& files);

} // namespace rc
