#include "machine/startup/CommandTarget.h"

#include "machine/paths/WindowsName.h"

#include <optional>

namespace machine::startup {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

bool hasExtension(std::string_view path)
{
    std::size_t dot = path.rfind('.');
    std::size_t slash = path.find_last_of("\\/");
    return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

bool hasFolder(std::string_view path) { return path.find_first_of("\\/:") != std::string_view::npos; }

std::string joined(std::string_view folder, std::string_view name)
{
    std::string out(folder);
    if (!out.empty() && out.back() != '\\')
        out += '\\';
    return out + std::string(name);
}

// The existing file a candidate names: itself or with ".exe", in place or along the search path.
std::optional<std::string> existing(std::string_view candidate, const std::vector<std::string>& searchPath,
                                    const std::function<bool(std::string_view)>& exists)
{
    // Most commands name their program with its extension, so the usual candidate is asked about
    // as it is, without a copy.
    std::string withExe;
    if (!hasExtension(candidate))
        withExe = std::string(candidate) + ".exe";
    for (std::string_view name : { std::string_view(withExe), candidate }) {
        if (name.empty())
            continue;
        if (hasFolder(name)) {
            if (exists(name))
                return std::string(name);
            continue;
        }
        for (const std::string& folder : searchPath)
            if (std::string path = joined(folder, name); exists(path))
                return path;
    }
    return std::nullopt;
}

} // namespace

CommandTarget findTarget(std::string_view command, const std::vector<std::string>& searchPath,
                  const std::function<bool(std::string_view)>& exists)
{
    std::size_t skipped = 0;
    while (skipped < command.size() && blank(command[skipped]))
        ++skipped;
    command.remove_prefix(skipped);
    if (command.empty())
        return {};
    if (command.front() == '"') {
        std::size_t close = command.find('"', 1);
        std::string_view quoted = command.substr(1, close - 1);
        std::size_t length = skipped + (close == std::string_view::npos ? command.size() : close + 1);
        if (auto found = existing(quoted, searchPath, exists))
            return { *found, true, length };
        return { std::string(quoted), false, length };
    }
    // Every end a path may have: each run of blanks, then the end of the command.
    std::vector<std::size_t> ends;
    for (std::size_t i = 1; i < command.size(); ++i)
        if (blank(command[i]) && !blank(command[i - 1]))
            ends.push_back(i);
    if (!blank(command.back()))
        ends.push_back(command.size());
    for (std::size_t end : ends)
        if (auto found = existing(command.substr(0, end), searchPath, exists))
            return { *found, true, skipped + end };
    // Nothing exists: the longest candidate that looks like a program, else the first word.
    for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
        std::string_view candidate = command.substr(0, *it);
        if (candidate.size() >= 4 && sameWindowsName(candidate.substr(candidate.size() - 4), ".exe"))
            return { std::string(candidate), false, skipped + *it };
    }
    return { std::string(command.substr(0, ends.front())), false, skipped + ends.front() };
}

} // namespace machine::startup
