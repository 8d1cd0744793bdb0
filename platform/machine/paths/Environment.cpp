/*
 * Replaces a fixed set of %name% variables in one pass from left to right, and splits a PATH text
 * into folders after that replacement.
 */
#include "machine/paths/Environment.h"

#include "machine/paths/WindowsName.h"

#include <utility>

namespace machine {

std::string expandEnvironment(std::string_view text, std::string_view windir)
{
    const std::pair<std::string_view, std::string_view> known[] = {
        { "SystemRoot", windir },
        { "windir", windir },
        { "SystemDrive", "C:" },
        { "ProgramFiles", "C:\\Program Files" },
        { "ProgramFiles(x86)", "C:\\Program Files (x86)" },
        { "ProgramW6432", "C:\\Program Files" },
        { "CommonProgramFiles", "C:\\Program Files\\Common Files" },
        { "ProgramData", "C:\\ProgramData" },
        { "ALLUSERSPROFILE", "C:\\ProgramData" },
    };
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t close = text[i] == '%' ? text.find('%', i + 1) : std::string_view::npos;
        const std::string_view* value = nullptr;
        if (close != std::string_view::npos)
            for (const auto& [name, meaning] : known)
                if (sameWindowsName(text.substr(i + 1, close - i - 1), name))
                    value = &meaning;
        if (!value) {
            // Only the opening percent sign is copied, so the closing one may still open a
            // variable: in "%foo%windir%" the text "%foo" stays and "%windir%" is replaced.
            out += text[i++];
            continue;
        }
        // The value is not scanned again, so a percent sign within it stays.
        out += *value;
        i = close + 1;
    }
    return out;
}

std::vector<std::string> searchFolders(std::string_view pathText, std::string_view windir)
{
    std::vector<std::string> folders;
    std::string expanded = expandEnvironment(pathText, windir);
    for (std::size_t start = 0; start <= expanded.size();) {
        // The last part has no separator after it, so its end is the text's end. "a;;b" gives "a"
        // and "b".
        std::size_t end = std::min(expanded.find(';', start), expanded.size());
        if (end > start)
            folders.push_back(expanded.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

} // namespace machine
