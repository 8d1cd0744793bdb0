#pragma once

// Folders made for an entry, and taken away again with it once they hold nothing.

#include <filesystem>
#include <string>

namespace machine::startup {

// Makes `folder` and its missing parents; the first one made in `made` where given (left as it is
// where none was). Empty, or why it could not be made.
std::string makeFolders(const std::filesystem::path& folder, std::filesystem::path* made);

// Removes `folder` and then each parent while it is empty, up to and with `top` (nothing outside
// `top` goes).
void removeEmptyFolders(std::filesystem::path folder, const std::filesystem::path& top);

} // namespace machine::startup
