#include "machine/paths/ExistingFiles.h"

#include "machine/paths/PathMapping.h"
#include "machine/paths/WindowsName.h"

#include <dirent.h>
#include <sys/stat.h>

namespace machine {

// A folder's entries: each host name with its type, and for each name as Windows compares it the
// host name that a lookup without regard to case takes (the first in name order).
struct ExistingFiles::Listing {
    std::unordered_map<std::string, unsigned char> types;
    std::unordered_map<std::u32string, std::string> folded;
};

namespace {

constexpr std::size_t MaxWindowsPath = 260;

// A last component that the mapping takes as a plain entry name: nothing it skips or climbs, no
// character a name cannot hold, no short name or junction that a listing cannot tell.
bool plainName(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || hasNumericTail(name) || sameWindowsName(name, "Start Menu"))
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
            return false;
    return true;
}

} // namespace

bool isExistingFile(std::string_view windowsPath, const MachineRoot& root)
{
    ResolvedPath resolved = resolveWindowsPath(windowsPath, root);
    struct stat info {};
    return resolved.error == PathError::None && resolved.exists && ::stat(resolved.host.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

ExistingFiles::ExistingFiles(const MachineRoot& root)
    : m_root(&root)
{
}

ExistingFiles::~ExistingFiles() = default;
ExistingFiles::ExistingFiles(ExistingFiles&&) noexcept = default;

bool ExistingFiles::isFile(std::string_view windowsPath)
{
    auto known = m_answers.find(windowsPath);
    if (known != m_answers.end())
        return known->second;
    std::optional<bool> answer;
    const std::size_t cut = windowsPath.find_last_of("\\/");
    if (windowsPath.size() < MaxWindowsPath && cut != std::string_view::npos && cut >= 2)
        answer = fromListing(windowsPath.substr(0, cut), windowsPath.substr(cut + 1));
    if (!answer)
        answer = isExistingFile(windowsPath, *m_root);
    m_answers.emplace(windowsPath, *answer);
    return *answer;
}

// nullopt where the listing cannot tell as the mapping would (a link, a short name, a folder that
// maps through a junction or out of the machine): the path is then mapped on its own.
std::optional<bool> ExistingFiles::fromListing(std::string_view folder, std::string_view name)
{
    if (!plainName(name))
        return std::nullopt;
    // A folder asked about once costs a look-up of the path, not a listing of all it holds.
    if (++m_asked[std::string(folder)] < 2)
        return std::nullopt;
    const Listing* listing = listingOf(folder);
    if (!listing)
        return std::nullopt;
    const std::string host = windowsNameToHost(name);
    auto type = listing->types.find(host);
    if (type == listing->types.end()) {
        auto other = listing->folded.find(foldedName(name));
        if (other == listing->folded.end())
            return false;
        type = listing->types.find(other->second);
    }
    if (type->second == DT_REG)
        return true;
    if (type->second == DT_DIR)
        return false;
    return std::nullopt;
}

const ExistingFiles::Listing* ExistingFiles::listingOf(std::string_view windowsFolder)
{
    auto [at, added] = m_folders.try_emplace(std::string(windowsFolder));
    if (!added)
        return at->second.get();
    // A drive's root is asked for as "C:\".
    const std::string folder = windowsFolder.size() == 2 ? std::string(windowsFolder) + "\\" : std::string(windowsFolder);
    const ResolvedPath resolved = resolveWindowsPath(folder, *m_root);
    if (resolved.error != PathError::None || !resolved.exists || resolved.linkLeavesMachine || !resolved.createOnWrite.empty())
        return nullptr;
    DIR* dir = ::opendir(resolved.host.c_str());
    if (!dir)
        return nullptr;
    auto listing = std::make_unique<Listing>();
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        auto [first, fresh] = listing->folded.try_emplace(foldedName(hostNameToWindows(name)), name);
        if (!fresh && name < first->second)
            first->second = name;
        listing->types.emplace(std::move(name), entry->d_type);
    }
    ::closedir(dir);
    at->second = std::move(listing);
    return at->second.get();
}

} // namespace machine
