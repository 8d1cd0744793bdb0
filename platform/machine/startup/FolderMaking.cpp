#include "machine/startup/FolderMaking.h"

#include <algorithm>
#include <system_error>
#include <unistd.h>

namespace machine::startup {

std::string makeFolders(const std::filesystem::path& folder, std::filesystem::path* made)
{
    std::error_code error;
    std::filesystem::path first = folder;
    while (!first.parent_path().empty() && first.parent_path() != first && !std::filesystem::exists(first.parent_path(), error))
        first = first.parent_path();
    const bool missing = !std::filesystem::exists(folder, error);
    std::filesystem::create_directories(folder, error);
    if (error)
        return "the folder " + folder.string() + " cannot be made: " + error.message();
    if (missing && made && made->empty())
        *made = first;
    return {};
}

void removeEmptyFolders(std::filesystem::path folder, const std::filesystem::path& top)
{
    if (top.empty())
        return;
    const std::filesystem::path limit = top.lexically_normal();
    for (folder = folder.lexically_normal();; folder = folder.parent_path()) {
        const bool within = std::mismatch(limit.begin(), limit.end(), folder.begin(), folder.end()).first == limit.end();
        if (!within || ::rmdir(folder.c_str()) != 0 || folder == limit)
            return;
    }
}

} // namespace machine::startup
