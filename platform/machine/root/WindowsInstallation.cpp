/*
 * Recognises an offline Windows installation in a host folder and finds the user profiles on it.
 * WindowsInstallation::at resolves the system folders and hives once, and the other methods start
 * from the host paths it stored. Windows names are turned into host names one component at a time
 * by entryIgnoringCase, whether they are fixed here or come from the registry. The profiles come
 * from the SOFTWARE hive's list, or from a scan of the Users folder where that list cannot be had.
 */
#include "machine/root/WindowsInstallation.h"

#include "machine/hive/HiveStore.h"
#include "machine/registry/RegistryTypes.h"
#include "machine/text/Utf16.h"
#include "machine/paths/WindowsName.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace machine {

namespace {

constexpr std::u16string_view ProfileList = u"Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

bool isRegularFile(const std::filesystem::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isFolder(const std::filesystem::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A path below `folder` whose components are matched without regard to case.
std::optional<std::filesystem::path> below(std::filesystem::path folder, std::initializer_list<std::string_view> names)
{
    // Each name is looked up in the entry found for the one before, so the result carries the
    // spelling on disk. The last entry may be of any kind: callers check whether it is a file or a
    // folder.
    for (std::string_view name : names) {
        std::optional<std::filesystem::path> entry = entryIgnoringCase(folder, name);
        if (!entry)
            return std::nullopt;
        folder = std::move(*entry);
    }
    return folder;
}

std::string textOf(const RegistryValue& value)
{
    // The data is UTF-16 with the low byte first: 0x41 0x00 becomes u'A'. Halving the size drops
    // an odd last byte, so the loop never reads past the end.
    std::u16string units(value.data.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(value.data[2 * i] | (value.data[2 * i + 1] << 8));
    // Cuts at the first NUL, as the stored text may include its terminator and whatever follows
    // it.
    if (std::size_t nul = units.find(u'\0'); nul != std::u16string::npos)
        units.resize(nul);
    return utf16ToUtf8(units);
}

// ProfileImagePath names the folder as Windows sees it: "%SystemDrive%\Users\alice" or
// "C:\Users\alice". Only folders on drive C: (this root) can be reached.
std::optional<std::filesystem::path> profileFolder(const std::filesystem::path& root, std::string path)
{
    constexpr std::string_view SystemDrive = "%SystemDrive%";
    if (path.size() >= SystemDrive.size() && sameWindowsName(path.substr(0, SystemDrive.size()), SystemDrive))
        path = "C:" + path.substr(SystemDrive.size());
    if (path.size() < 3 || (path[0] != 'C' && path[0] != 'c') || path[1] != ':' || path[2] != '\\')
        return std::nullopt;
    std::filesystem::path folder = root;
    for (std::size_t start = 3; start < path.size();) {
        // For the last component find gives npos, which min turns into the path's length; start
        // then lands one past the end and the loop stops. "C:\Users\alice" yields "Users" from 3
        // to 8, then "alice" from 9 to 14.
        std::size_t stop = std::min(path.find('\\', start), path.size());
        std::string_view name = std::string_view(path).substr(start, stop - start);
        start = stop + 1;
        if (name.empty() || name == ".")
            continue;
        // Appended to a host path, ".." could climb above `root`, so such a path is refused whole.
        if (name == "..")
            return std::nullopt;
        std::optional<std::filesystem::path> entry = entryIgnoringCase(folder, name);
        if (!entry)
            return std::nullopt;
        folder = std::move(*entry);
    }
    return folder;
}

std::optional<UserProfile> profileIn(const std::filesystem::path& folder, std::string sid)
{
    std::optional<std::filesystem::path> hive = entryIgnoringCase(folder, "NTUSER.DAT");
    if (!hive || !isRegularFile(*hive))
        return std::nullopt;
    return UserProfile{folder.filename().string(), std::move(sid), std::move(*hive)};
}

// Accounts of people (S-1-5-21-...), not the service accounts S-1-5-18, -19 and -20.
bool isPersonsAccount(std::u16string_view sid)
{
    return sid.starts_with(u"S-1-5-21-");
}

} // namespace

std::optional<std::filesystem::path> entryIgnoringCase(const std::filesystem::path& folder, std::string_view name)
{
    // The exact spelling wins and saves reading the folder. lstat also finds a link whose target
    // is missing.
    std::filesystem::path exact = folder / std::string(name);
    struct stat info {};
    if (::lstat(exact.c_str(), &info) == 0)
        return exact;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view found = entry->d_name;
        // The lowest name in byte order is kept, so the answer does not hang on the order readdir
        // gives: of "WINDOWS" and "windows", a search for "Windows" takes "WINDOWS". It is copied
        // because the next readdir may overwrite the entry.
        if (found != "." && found != ".." && sameWindowsName(found, name) && (!best || found < *best))
            best = std::string(found);
    }
    ::closedir(dir);
    if (!best)
        return std::nullopt;
    return folder / *best;
}

std::optional<WindowsInstallation> WindowsInstallation::at(const std::filesystem::path& root)
{
    std::optional<std::filesystem::path> windows = below(root, {"Windows"});
    if (!windows || !isFolder(*windows))
        return std::nullopt;
    std::optional<std::filesystem::path> config = below(*windows, {"System32", "config"});
    if (!config || !isFolder(*config))
        return std::nullopt;
    std::optional<std::filesystem::path> software = below(*config, {"SOFTWARE"});
    if (!software || !isRegularFile(*software))
        return std::nullopt;
    WindowsInstallation installation;
    installation.m_root = root;
    installation.m_windows = std::move(*windows);
    installation.m_config = std::move(*config);
    installation.m_software = std::move(*software);
    // A missing SYSTEM hive does not stop the folder from counting as an installation; m_system
    // just stays empty.
    if (std::optional<std::filesystem::path> system = below(installation.m_config, {"SYSTEM"}); system && isRegularFile(*system))
        installation.m_system = std::move(system);
    std::optional<std::filesystem::path> wow64 = below(installation.m_windows, {"SysWOW64"});
    // Only a 64-bit Windows has SysWOW64, the folder for its 32-bit system files.
    installation.m_is64Bit = wow64 && isFolder(*wow64);
    return installation;
}

std::optional<std::filesystem::path> WindowsInstallation::hibernationFile() const
{
    std::optional<std::filesystem::path> file = below(m_root, {"hiberfil.sys"});
    if (file && isRegularFile(*file))
        return file;
    return std::nullopt;
}

std::vector<UserProfile> WindowsInstallation::userProfiles() const
{
    std::vector<UserProfile> profiles;
    // The process's one open of the hive, which the reads of its places share: opening a hive reads
    // all of it.
    HiveStore::Status status {};
    std::shared_ptr<const Hive> software = HiveStore::forFile(m_software, hibernationFile()).load(status);
    // Once the list exists its answer is final, even when no profile comes of it; the Users folder
    // is scanned only without a hive or without this key.
    if (software && software->hasKey(ProfileList)) {
        for (const std::u16string& sid : software->subkeys(ProfileList)) {
            if (!isPersonsAccount(sid))
                continue;
            const RegistryValue* path = software->value(std::u16string(ProfileList) + u"\\" + sid, u"ProfileImagePath");
            if (!path || !isTextType(path->type))
                continue;
            if (std::optional<std::filesystem::path> folder = profileFolder(m_root, textOf(*path)))
                if (std::optional<UserProfile> profile = profileIn(*folder, utf16ToUtf8(sid)))
                    profiles.push_back(std::move(*profile));
        }
        return profiles;
    }
    std::optional<std::filesystem::path> users = below(m_root, {"Users"});
    if (!users)
        return profiles;
    std::error_code ec;
    // With `ec` given, a folder that cannot be opened yields an end iterator, and the result is
    // empty.
    for (const auto& entry : std::filesystem::directory_iterator(*users, ec)) {
        std::string name = entry.path().filename().string();
        bool reserved = false;
        for (std::string_view special : {"Default", "Default User", "Public", "All Users"})
            reserved = reserved || sameWindowsName(name, special);
        if (reserved || !isFolder(entry.path()))
            continue;
        // A folder's name does not tell the account's SID, so it is left empty here.
        if (std::optional<UserProfile> profile = profileIn(entry.path(), ""))
            profiles.push_back(std::move(*profile));
    }
    // Directory order is unspecified; sorting by name makes the result repeatable.
    std::sort(profiles.begin(), profiles.end(), [](const UserProfile& a, const UserProfile& b) { return a.name < b.name; });
    return profiles;
}

} // namespace machine
