/*
 * Turns drive letters into host folders by reading the entries of the machine's dosdevices folder,
 * or by fixed defaults for C and Z where that folder is absent. The listing first collects
 * candidate letters and then puts each through the single-letter lookup, so both give the same
 * folder for a letter. Nothing is kept between calls here, so each call looks at the file system
 * again.
 */
#include "machine/paths/Drives.h"

#include "machine/root/MachineRoot.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace machine {

namespace {

char upperLetter(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
}

std::optional<std::filesystem::path> deviceFolder(const std::filesystem::path& devices, char letter)
{
    // Wine names the entries in lower case; an upper-case one is taken too.
    for (char spelling : {static_cast<char>(letter + 0x20), letter}) {
        std::filesystem::path entry = devices / std::string{spelling, ':'};
        char target[PATH_MAX];
        // Reads the link itself without following it, so a drive whose target is gone still gets a
        // folder. readlink writes no terminating null, hence the explicit length below.
        ssize_t length = ::readlink(entry.c_str(), target, sizeof target - 1);
        if (length >= 0) {
            std::filesystem::path link(std::string(target, static_cast<size_t>(length)));
            // A relative link counts from dosdevices: "../drive_c" in /p/dosdevices gives
            // /p/drive_c.
            return (link.is_absolute() ? link : devices / link).lexically_normal();
        }
        struct stat info {};
        // EINVAL means that the entry exists but is no link; errno is tested before stat can
        // overwrite it.
        if (errno == EINVAL && ::stat(entry.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return entry;
    }
    return std::nullopt;
}

bool hasDevices(const std::filesystem::path& devices)
{
    struct stat info {};
    return ::stat(devices.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "/x/" and "/x" name the same folder; keep one spelling so prefixes compare.
std::filesystem::path withoutTrailingSeparator(std::filesystem::path folder)
{
    if (!folder.has_filename() && folder != folder.root_path())
        folder = folder.parent_path();
    return folder;
}

} // namespace

std::optional<std::filesystem::path> driveFolder(const MachineRoot& root, char letter)
{
    letter = upperLetter(letter);
    if (letter < 'A' || letter > 'Z')
        return std::nullopt;
    std::filesystem::path devices = root.folder() / "dosdevices";
    if (hasDevices(devices)) {
        std::optional<std::filesystem::path> folder = deviceFolder(devices, letter);
        if (folder)
            return withoutTrailingSeparator(*folder);
        // Where dosdevices exists it alone decides: a missing C: or Z: entry gets no default.
        return std::nullopt;
    }
    if (letter == 'C')
        return root.windowsInstallation() ? root.folder() : root.folder() / "drive_c";
    if (letter == 'Z')
        return std::filesystem::path("/");
    return std::nullopt;
}

std::vector<Drive> drives(const MachineRoot& root)
{
    std::filesystem::path devices = root.folder() / "dosdevices";
    bool letters[26] = {};
    if (DIR* dir = ::opendir(devices.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            char letter = upperLetter(entry->d_name[0]);
            // Exactly a letter and a colon: "c:" counts, "c::" does not.
            if (letter >= 'A' && letter <= 'Z' && entry->d_name[1] == ':' && entry->d_name[2] == 0)
                letters[letter - 'A'] = true;
        }
        ::closedir(dir);
    } else {
        letters['C' - 'A'] = letters['Z' - 'A'] = true;
    }
    std::vector<Drive> list;
    for (int i = 0; i < 26; ++i) {
        if (!letters[i])
            continue;
        // A letter that leads to no folder, such as an entry that is a plain file, is left out.
        if (std::optional<std::filesystem::path> folder = driveFolder(root, static_cast<char>('A' + i)))
            list.push_back({static_cast<char>('A' + i), *folder});
    }
    return list;
}

} // namespace machine
