#include "afx/help/HelpFile.h"

#include "win/FileApi.h"

namespace afx::detail {
namespace {

bool isFile(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

std::string HelpFileOf(const std::string& modulePath)
{
    const size_t slash = modulePath.find_last_of('\\');
    const std::string folder = slash == std::string::npos ? std::string() : modulePath.substr(0, slash);
    std::string name = slash == std::string::npos ? modulePath : modulePath.substr(slash + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    const std::string beside = (folder.empty() ? std::string() : folder + "\\") + name + ".HLP";
    if (isFile(beside))
        return beside;
    const size_t up = folder.find_last_of('\\');
    if (up != std::string::npos) {
        const std::string installed = folder.substr(0, up) + "\\share\\" + name + "\\" + name + ".HLP";
        if (isFile(installed))
            return installed;
    }
    return beside;
}

} // namespace afx::detail
