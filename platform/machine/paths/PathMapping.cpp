#include "machine/paths/PathMapping.h"

#include "machine/paths/Drives.h"
#include "machine/paths/Junctions.h"
#include "machine/root/MachineRoot.h"
#include "machine/text/Utf8.h"
#include "machine/paths/WindowsName.h"

#include <dirent.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace machine {

namespace {

constexpr size_t MaxWindowsPath = 260; // MAX_PATH, the NUL included
constexpr size_t MaxHostName = 255;
constexpr char32_t Private = 0xF000;

bool separator(char c) { return c == '\\' || c == '/'; }

// What a Windows name cannot hold, and so what a host name shows in the private-use range.
bool forbiddenInWindowsName(char32_t c)
{
    return c < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<'
        || c == '>' || c == '|';
}

// A private-use character that windowsNameToHost turns back into a host byte or character.
bool mapsBack(char32_t c)
{
    if (c <= Private || c >= Private + 0x100)
        return false;
    const char32_t original = c - Private;
    // NUL and '/' never come back: on the host they would end or split the name.
    return original >= 0x80 || (forbiddenInWindowsName(original) && original != '/');
}

bool validComponent(std::string_view component)
{
    for (unsigned char c : component)
        if (c < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
            return false;
    return true;
}

bool existsOnDisk(const std::filesystem::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool isFolder(const std::filesystem::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A host name that stands for nothing but one entry of its folder.
bool plainHostName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

// The entry of `folder` that a Windows path component names: the name itself (moved back to the
// host), else the first in name order that equals it without regard to case, else the one whose
// short name it is. Only names read from the folder come back, so nothing outside it can. The
// component is never taken literally as well: that would be another entry's name.
std::optional<std::string> findEntry(const std::filesystem::path& folder, std::string_view component, struct stat* entry = nullptr)
{
    std::string host = windowsNameToHost(component);
    struct stat info {};
    if (plainHostName(host) && ::lstat((folder / host).c_str(), &info) == 0) {
        if (entry)
            *entry = info;
        return host;
    }

    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    std::u32string wanted = foldedName(component);
    bool tail = hasNumericTail(component);
    std::optional<std::string> best;
    std::vector<std::string> hostNames, windowsNames;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string windows = hostNameToWindows(name);
        if (foldedName(windows) == wanted && (!best || name < *best))
            best = name;
        if (tail) {
            hostNames.push_back(std::move(name));
            windowsNames.push_back(std::move(windows));
        }
    }
    ::closedir(dir);
    if (best || !tail)
        return best;
    std::vector<std::string> shorts = shortNames(windowsNames);
    for (size_t i = 0; i < shorts.size(); ++i)
        if (!shorts[i].empty() && foldedName(shorts[i]) == wanted)
            return hostNames[i];
    return std::nullopt;
}

// `path` and `prefix` absolute and lexically normal; the components of `path` after `prefix`.
std::optional<std::vector<std::string>> componentsBelow(const std::filesystem::path& path,
                                                        const std::filesystem::path& prefix)
{
    auto p = path.begin();
    for (const auto& part : prefix) {
        if (part.empty())
            continue;
        if (p == path.end() || *p != part)
            return std::nullopt;
        ++p;
    }
    std::vector<std::string> rest;
    for (; p != path.end(); ++p)
        if (!p->empty())
            rest.push_back(p->string());
    return rest;
}

struct DriveMatch {
    char letter = 0;
    size_t depth = 0;
    std::vector<std::string> rest;
};

std::optional<DriveMatch> bestDrive(const std::filesystem::path& path, const std::vector<Drive>& drives, bool canonical)
{
    std::optional<DriveMatch> best;
    for (const Drive& drive : drives) {
        std::filesystem::path folder = drive.folder;
        if (canonical) {
            std::error_code ec;
            folder = std::filesystem::weakly_canonical(folder, ec);
            if (ec)
                continue;
        }
        size_t depth = static_cast<size_t>(std::distance(folder.begin(), folder.end()));
        if (best && depth <= best->depth)
            continue;
        if (std::optional<std::vector<std::string>> rest = componentsBelow(path, folder))
            best = DriveMatch{drive.letter, depth, std::move(*rest)};
    }
    return best;
}

bool hasDotDot(const std::filesystem::path& path)
{
    for (const auto& part : path)
        if (part == "..")
            return true;
    return false;
}

bool isWithin(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    return componentsBelow(path, folder).has_value();
}

enum class Link { None, Inside, Outside };

// Whether `host`, met on a drive whose folder is `drive`, is a link, and whether it names something
// outside the machine. On a drive that is the host root itself, every path is outside the machine
// already, and links are followed as the host follows them.
// `entry` is the link's own status, where it is known already.
Link linkAt(const std::filesystem::path& host, const std::filesystem::path& drive, const MachineRoot& root,
            const struct stat* entry = nullptr)
{
    struct stat info {};
    if (entry)
        info = *entry;
    else if (::lstat(host.c_str(), &info) != 0)
        return Link::None;
    if (!S_ISLNK(info.st_mode))
        return Link::None;
    std::error_code ec;
    if (std::filesystem::weakly_canonical(drive, ec) == std::filesystem::path("/"))
        return Link::Inside;
    return insideMachine(host, root) ? Link::Inside : Link::Outside;
}

} // namespace

MachineBounds::MachineBounds(const MachineRoot& root)
{
    std::error_code ec;
    const std::filesystem::path hostRoot("/");
    auto add = [&](const std::filesystem::path& folder) {
        std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
        if (!ec && canonical != hostRoot)
            m_folders.push_back({ folder.lexically_normal(), std::move(canonical) });
    };
    add(root.folder());
    for (const Drive& drive : drives(root))
        add(drive.folder);
}

bool MachineBounds::contains(const std::filesystem::path& host) const
{
    // A path below one of the folders as they are spelt, through no link, lies in it: that is
    // told from the path's own components, without resolving the folders' again.
    const std::filesystem::path normal = host.lexically_normal();
    for (const Folder& folder : m_folders) {
        std::optional<std::vector<std::string>> below = componentsBelow(normal, folder.spelt);
        if (!below)
            continue;
        std::filesystem::path at = folder.spelt;
        bool linked = false;
        for (const std::string& part : *below) {
            at /= part;
            struct stat info {};
            if (::lstat(at.c_str(), &info) != 0)
                break; // what is missing is no link
            if ((linked = S_ISLNK(info.st_mode)))
                break;
        }
        if (!linked)
            return true;
    }
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::weakly_canonical(host, ec);
    if (ec)
        return false;
    for (const Folder& folder : m_folders)
        if (isWithin(target, folder.canonical))
            return true;
    return false;
}

bool MachineBounds::contains(const ResolvedPath& resolved) const
{
    if (!resolved.throughLink) {
        const std::filesystem::path normal = resolved.host.lexically_normal();
        for (const Folder& folder : m_folders)
            if (isWithin(normal, folder.spelt))
                return true;
    }
    return contains(resolved.host);
}

bool insideMachine(const std::filesystem::path& host, const MachineRoot& root) { return MachineBounds(root).contains(host); }

std::optional<std::string> absoluteWindowsPath(std::string_view path, const MachineRoot& root)
{
    bool drive = path.size() >= 2 && path[1] == ':';
    if (drive && (path.size() == 2 || separator(path[2])))
        return std::string(path);
    if (drive) // no current folder per drive: "C:x" is taken from the drive's root
        return std::string(path.substr(0, 2)) + "\\" + std::string(path.substr(2));
    if (path.size() >= 2 && separator(path[0]) && separator(path[1]))
        return std::nullopt; // a network share
    std::error_code ec;
    std::filesystem::path current = std::filesystem::current_path(ec);
    if (ec)
        return std::nullopt;
    std::optional<std::string> base = toWindowsPath(current, root);
    if (!base)
        return std::nullopt;
    if (!path.empty() && separator(path[0]))
        return base->substr(0, 2) + std::string(path);
    if (base->back() != '\\')
        *base += '\\';
    return *base + std::string(path);
}

std::string hostNameToWindows(std::string_view hostName)
{
    std::string out;
    out.reserve(hostName.size());
    for (size_t at = 0; at < hostName.size();) {
        size_t length;
        char32_t c = utf8::decode(hostName, at, length);
        if (c == utf8::Invalid) {
            // Bytes that are no UTF-8 keep their value in the private-use range, for the way back.
            for (size_t i = 0; i < length; ++i)
                utf8::append(out, Private + static_cast<unsigned char>(hostName[at + i]));
        } else if (forbiddenInWindowsName(c)) {
            utf8::append(out, Private + c);
        } else if (mapsBack(c)) {
            // Such a character taken as it is would name the entry it stands for ("p\uF03Aq" would
            // be "p:q"): its bytes are moved instead, so that each host name has a name of its own.
            for (size_t i = 0; i < length; ++i)
                utf8::append(out, Private + static_cast<unsigned char>(hostName[at + i]));
        } else {
            out.append(hostName.substr(at, length));
        }
        at += length;
    }
    return out;
}

std::string windowsNameToHost(std::string_view windowsName)
{
    std::string out;
    out.reserve(windowsName.size());
    for (size_t at = 0; at < windowsName.size();) {
        size_t length;
        char32_t c = utf8::decode(windowsName, at, length);
        if (c != utf8::Invalid && mapsBack(c)) {
            out += static_cast<char>(c - Private);
            at += length;
            continue;
        }
        out.append(windowsName.substr(at, length));
        at += length;
    }
    return out;
}

ResolvedPath resolveWindowsPath(std::string_view path, const MachineRoot& root, Junctions junctions)
{
    ResolvedPath result;
    if (path.size() >= MaxWindowsPath) {
        result.error = PathError::TooLong;
        return result;
    }
    if (path.size() < 2 || path[1] != ':' || !((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        result.error = PathError::InvalidName;
        return result;
    }
    std::optional<std::filesystem::path> drive = driveFolder(root, path[0]);
    if (!drive) {
        result.error = PathError::NoSuchDrive;
        return result;
    }

    std::vector<std::string_view> components;
    for (size_t at = 2; at < path.size();) {
        size_t end = at;
        while (end < path.size() && !separator(path[end]))
            ++end;
        std::string_view component = path.substr(at, end - at);
        at = end + 1;
        if (component.empty() || component == ".")
            continue;
        if (component == "..") {
            if (!components.empty()) // a drive's root is its own parent
                components.pop_back();
            continue;
        }
        if (!validComponent(component)) {
            result.error = PathError::InvalidName;
            return result;
        }
        components.push_back(component);
    }

    std::filesystem::path host = *drive;
    bool found = isFolder(host);
    result.parentExists = found;
    // The status of `host` as its own lookup found it, so that it is not asked for again; a link's
    // says nothing of what it leads to.
    std::optional<struct stat> entry;
    auto isFolderNow = [&] { return entry && !S_ISLNK(entry->st_mode) ? S_ISDIR(entry->st_mode) : isFolder(host); };
    for (size_t i = 0; i < components.size(); ++i) {
        if (i + 1 == components.size())
            result.parentExists = found;
        std::optional<std::string> name;
        struct stat info {}; // st_mode 0 until a lookup fills it: no status has that mode
        if (found && (i == 0 || isFolderNow()))
            name = findEntry(host, components[i], &info);
        const bool told = name && info.st_mode != 0;
        entry.reset();
        if (!name && found && result.createOnWrite.empty() && junctions == Junctions::Follow)
            if (std::optional<JunctionTarget> junction = junctionAt(host, std::span(components).subspan(i), root)) {
                host = junction->folder;
                i += junction->components - 1;
                if (i + 1 == components.size())
                    result.parentExists = true;
                if (!isFolder(host))
                    result.createOnWrite = host;
                continue;
            }
        if (!name) {
            found = false;
            name = windowsNameToHost(components[i]);
        }
        if (name->size() > MaxHostName) {
            result = ResolvedPath{};
            result.error = PathError::TooLong;
            return result;
        }
        host /= *name;
        if (told)
            entry = info;
        // A folder link that leaves the machine is not followed, as if nothing were there: so
        // nothing is listed, written or removed through it. The last component may be such a link
        // itself: it can be removed, and is replaced rather than written through.
        const Link link = found ? linkAt(host, *drive, root, entry ? &*entry : nullptr) : Link::None;
        result.throughLink = result.throughLink || link != Link::None;
        if (link == Link::Outside) {
            if (i + 1 < components.size())
                found = false;
            else
                result.linkLeavesMachine = true;
        }
    }
    result.host = host;
    result.exists = found && (result.createOnWrite.empty() || existsOnDisk(host));
    return result;
}

std::string shortPathName(std::string_view windowsPath, const ResolvedPath& resolved, const MachineRoot& root)
{
    std::optional<std::filesystem::path> drive = driveFolder(root, windowsPath[0]);
    std::optional<std::vector<std::string>> names;
    if (drive)
        names = componentsBelow(resolved.host, *drive);
    if (!names)
        return std::string(windowsPath);
    std::string out{static_cast<char>(windowsPath[0] >= 'a' ? windowsPath[0] - 0x20 : windowsPath[0]), ':', '\\'};
    std::filesystem::path folder = *drive;
    for (size_t i = 0; i < names->size(); ++i) {
        const std::string& host = (*names)[i];
        std::string windows = hostNameToWindows(host);
        std::string name = windows;
        if (!ownShortName(windows)) {
            std::vector<std::string> hostNames, windowsNames;
            if (DIR* dir = ::opendir(folder.c_str())) {
                while (const dirent* entry = ::readdir(dir)) {
                    std::string other = entry->d_name;
                    if (other == "." || other == "..")
                        continue;
                    windowsNames.push_back(hostNameToWindows(other));
                    hostNames.push_back(std::move(other));
                }
                ::closedir(dir);
            }
            std::vector<std::string> shorts = shortNames(windowsNames);
            for (size_t j = 0; j < hostNames.size(); ++j)
                if (hostNames[j] == host && !shorts[j].empty())
                    name = shorts[j];
        }
        if (i > 0)
            out += '\\';
        out += name;
        folder /= host;
    }
    if (!names->empty() && separator(windowsPath.back()))
        out += '\\';
    return out;
}

std::optional<std::string> toWindowsPath(const std::filesystem::path& hostPath, const MachineRoot& root)
{
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(hostPath, ec);
    if (ec)
        return std::nullopt;
    std::vector<Drive> list = drives(root);
    std::optional<DriveMatch> match;
    // The path as written names a folder below a drive, unless ".." might climb out of a link.
    if (!hasDotDot(absolute))
        match = bestDrive(absolute.lexically_normal(), list, false);
    if (!match || match->depth <= 1) {
        std::filesystem::path real = std::filesystem::weakly_canonical(absolute, ec);
        if (!ec)
            if (std::optional<DriveMatch> other = bestDrive(real, list, true); other && (!match || other->depth > match->depth))
                match = other;
    }
    if (!match)
        return std::nullopt;
    std::string out{match->letter, ':', '\\'};
    for (size_t i = 0; i < match->rest.size(); ++i) {
        if (i > 0)
            out += '\\';
        out += hostNameToWindows(match->rest[i]);
    }
    return out;
}

} // namespace machine
