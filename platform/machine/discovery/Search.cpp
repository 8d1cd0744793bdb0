#include "machine/discovery/Search.h"

#include "machine/files/HostFile.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <sys/stat.h>

namespace machine::discovery {

namespace fs = std::filesystem;

namespace {

std::optional<std::pair<dev_t, ino_t>> identityOf(const fs::path& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return std::nullopt;
    return std::pair(info.st_dev, info.st_ino);
}

} // namespace

Search::Search(fs::path home, const fs::path& only)
    : m_home(std::move(home))
    , m_forOne(true)
    , m_only(identityOf(only))
{
}

bool Search::wants(const fs::path& folder) const
{
    return !m_forOne || (m_only && identityOf(folder) == m_only);
}

void Search::add(fs::path folder, std::string name, std::string_view launcher)
{
    if (wants(folder))
        m_candidates.push_back({ std::move(folder), std::move(name), std::string(launcher) });
}

void Search::addEachFolder(const fs::path& place, std::string_view launcher)
{
    for (fs::path& folder : subfolders(m_home / place))
        add(std::move(folder), "", launcher);
}

std::optional<std::string> Search::read(const fs::path& file, std::size_t cap)
{
    std::optional<std::string> bytes = readHostFile(file, cap);
    // Nothing there is no fault: most launchers are not installed.
    if (!bytes && errno != ENOENT && errno != ENOTDIR)
        skip(file, describeHostFileError(errno));
    return bytes;
}

void Search::skip(const fs::path& file, std::string reason)
{
    // A file reached twice (~/.steam/steam is a link to one of Steam's homes) is named once, by
    // its own name: a link to /dev/zero is named, not the device.
    std::error_code error;
    fs::path real = fs::weakly_canonical(file.parent_path(), error) / file.filename();
    if (error)
        real = file;
    auto same = [&](const SkippedFile& skipped) { return skipped.file == real; };
    if (std::none_of(m_skipped.begin(), m_skipped.end(), same))
        m_skipped.push_back({ std::move(real), std::move(reason) });
}

fs::path Search::hostPath(const std::string& value) const
{
    if (value == "~" || value.starts_with("~/"))
        return m_home / value.substr(std::min<std::size_t>(value.size(), 2));
    return value;
}

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string folderName(const fs::path& folder)
{
    fs::path name = folder.filename();
    if (name == "pfx" && folder.has_parent_path())
        name = folder.parent_path().filename();
    return name.empty() ? folder.string() : name.string();
}

std::vector<fs::path> subfolders(const fs::path& folder)
{
    std::vector<fs::path> out;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error))
        if (item.is_directory(error))
            out.push_back(item.path());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<fs::path> filesEndingIn(const fs::path& folder, std::initializer_list<std::string_view> endings)
{
    std::vector<fs::path> out;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error)) {
        std::string name = item.path().filename().string();
        auto endsIt = [&](std::string_view ending) { return name.size() > ending.size() && name.ends_with(ending); };
        if (std::any_of(endings.begin(), endings.end(), endsIt) && !item.is_directory(error))
            out.push_back(item.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace machine::discovery
