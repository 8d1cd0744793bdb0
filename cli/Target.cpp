#include "cli/Target.h"

#include <optional>

namespace cli {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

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
    std::vector<std::string> names;
    if (!hasExtension(candidate))
        names.push_back(std::string(candidate) + ".exe");
    names.emplace_back(candidate);
    for (const std::string& name : names) {
        if (hasFolder(name)) {
            if (exists(name))
                return name;
            continue;
        }
        for (const std::string& folder : searchPath)
            if (std::string path = joined(folder, name); exists(path))
                return path;
    }
    return std::nullopt;
}

} // namespace

Target findTarget(std::string_view command, const std::vector<std::string>& searchPath,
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
        if (candidate.size() >= 4 && equalNoCase(candidate.substr(candidate.size() - 4), ".exe"))
            return { std::string(candidate), false, skipped + *it };
    }
    return { std::string(command.substr(0, ends.front())), false, skipped + ends.front() };
}

std::vector<std::string> searchFolders(std::string_view pathText, std::string_view windir)
{
    std::vector<std::string> folders;
    std::string expanded = expandEnvironment(pathText, windir);
    for (std::size_t start = 0; start <= expanded.size();) {
        std::size_t end = std::min(expanded.find(';', start), expanded.size());
        if (end > start)
            folders.push_back(expanded.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

std::string expandEnvironment(std::string_view text, std::string_view windir)
{
    const std::pair<std::string_view, std::string> known[] = {
        { "SystemRoot", std::string(windir) },
        { "windir", std::string(windir) },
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
        if (close == std::string_view::npos) {
            out += text[i++];
            continue;
        }
        std::string_view name = text.substr(i + 1, close - i - 1);
        const std::string* value = nullptr;
        for (const auto& [known_name, known_value] : known)
            if (equalNoCase(name, known_name))
                value = &known_value;
        if (value) {
            out += *value;
            i = close + 1;
        } else {
            out += text[i++];
        }
    }
    return out;
}

} // namespace cli
