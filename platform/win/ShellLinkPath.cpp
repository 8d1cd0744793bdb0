#include "win/ShellLinkPath.h"

#include "machine/paths/Environment.h"
#include "machine/paths/PathMapping.h"
#include "machine/paths/WindowsDirectory.h"
#include "machine/registry/KnownKeys.h"
#include "machine/registry/RegistryText.h"
#include "win/FileApi.h"
#include "win/Registry.h"

#include <optional>
#include <vector>

namespace win::detail {

namespace {

const char* machineEnvironment()
{
    static const std::string key = machine::registry_text::toUtf8(
        machine::known_keys::join(machine::known_keys::CurrentControlSet, machine::known_keys::Environment));
    return key.c_str();
}
constexpr const char* kUserEnvironment = "Environment";
constexpr const char* kDefaultExtensions = ".COM;.EXE;.BAT;.CMD";

std::string cleanName(std::string_view typed)
{
    std::string text(typed);
    if (!text.empty() && text.front() == '"') {
        text.erase(0, 1);
        if (!text.empty() && text.back() == '"')
            text.pop_back();
    }
    for (char& c : text)
        if (c == '/')
            c = '\\';
    std::string out;
    std::size_t at = 0;
    if (text.starts_with("\\\\")) { // a network name keeps its leading pair
        out = "\\\\";
        at = text.find_first_not_of('\\');
        at = at == std::string::npos ? text.size() : at;
    }
    for (; at < text.size(); ++at)
        if (text[at] != '\\' || out.empty() || out.back() != '\\')
            out += text[at];
    return out;
}

std::optional<std::string> environmentValue(HKEY root, const char* keyName, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0;
    DWORD size = 0;
    std::optional<std::string> value;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS
        && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        std::string data(size, '\0');
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size) == ERROR_SUCCESS) {
            data.resize(std::min<std::size_t>(size, data.size()));
            data.resize(data.find('\0') == std::string::npos ? data.size() : data.find('\0'));
            value = data;
        }
    }
    RegCloseKey(key);
    return value;
}

std::vector<std::string> splitList(std::string_view list)
{
    std::vector<std::string> items;
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t end = std::min(list.find(';', at), list.size());
        if (end > at)
            items.emplace_back(list.substr(at, end - at));
        at = end + 1;
    }
    return items;
}

std::vector<std::string> pathFolders(HKEY root, const char* keyName, const std::string& windows)
{
    std::optional<std::string> path = environmentValue(root, keyName, "PATH");
    return path ? machine::searchFolders(*path, windows) : std::vector<std::string>{};
}

// "." and ".." taken out, never above the drive's root, as GetFullPathNameA does; nullopt where
// the name has no full form (a network name, a current folder outside the drives).
std::optional<std::string> fullPath(const std::string& name)
{
    const DWORD size = GetFullPathNameA(name.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return std::nullopt;
    std::string full(size, '\0');
    const DWORD length = GetFullPathNameA(name.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return std::nullopt;
    full.resize(length);
    return full;
}

// Names a folder could hold as they stand: no folder, no drive, not "." or "..".
bool isBareName(const std::string& name)
{
    return name.find_first_of("\\:") == std::string::npos && name != "." && name != "..";
}

std::vector<std::string> extensions()
{
    std::optional<std::string> list = environmentValue(HKEY_LOCAL_MACHINE, machineEnvironment(), "PATHEXT");
    std::vector<std::string> items = splitList(list ? *list : kDefaultExtensions);
    return items.empty() ? splitList(kDefaultExtensions) : items;
}

void upperDrive(std::string& path)
{
    if (path.size() >= 2 && path[1] == ':' && path[0] >= 'a' && path[0] <= 'z')
        path[0] = static_cast<char>(path[0] - 0x20);
}

// The name as given where something is there, else the first completion by an extension, in the
// spelling its file has on disk.
std::optional<std::string> findWithExtensions(const std::string& full, const machine::MachineRoot& root,
                                              const std::vector<std::string>& exts)
{
    if (machine::resolveWindowsPath(full, root).exists)
        return full;
    for (const std::string& ext : exts) {
        const machine::ResolvedPath found = machine::resolveWindowsPath(full + ext, root);
        if (!found.exists)
            continue;
        const std::size_t slash = full.find_last_of('\\');
        return full.substr(0, slash + 1) + machine::hostNameToWindows(found.host.filename().string());
    }
    return std::nullopt;
}

} // namespace

LinkTarget normaliseLinkTarget(std::string_view typed, const machine::MachineRoot& root)
{
    const std::string name = cleanName(typed);
    if (name.empty())
        return {};
    const std::vector<std::string> exts = extensions();
    const auto find = [&](const std::string& candidate) -> std::optional<std::string> {
        const std::optional<std::string> path = fullPath(candidate);
        return path ? findWithExtensions(*path, root, exts) : std::nullopt;
    };
    const auto search = [&](const std::vector<std::string>& folders) -> std::optional<std::string> {
        for (const std::string& folder : folders)
            if (std::optional<std::string> found = find(folder + "\\" + name))
                return found;
        return std::nullopt;
    };

    // The process's PATH is the machine's folders, then the user's; the user's is read only when
    // the machine's do not have the name.
    std::optional<std::string> found;
    if (isBareName(name)) {
        const std::string windows = machine::windowsDirectory(root);
        std::vector<std::string> folders{windows + "\\system32", windows};
        for (std::string& folder : pathFolders(HKEY_LOCAL_MACHINE, machineEnvironment(), windows))
            folders.push_back(std::move(folder));
        found = search(folders);
        if (!found)
            found = search(pathFolders(HKEY_CURRENT_USER, kUserEnvironment, windows));
    }
    if (!found)
        found = find(name);
    LinkTarget target;
    target.exists = found.has_value();
    target.path = found ? *found : fullPath(name).value_or(name);
    upperDrive(target.path);
    return target;
}

} // namespace win::detail
