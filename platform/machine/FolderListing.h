#pragma once

// The entries of one host folder as a Windows directory search delivers them.

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct stat;

namespace machine {

struct ListedEntry {
    std::string windowsName;
    bool folder = false;
    bool readOnly = false; // no write permission bit
    unsigned long long size = 0;
    timespec changed {};
    timespec accessed {};
    timespec written {};
};

ListedEntry describeEntry(std::string windowsName, const struct stat& info);

// One entry by its host path: a link described by what it names, a dangling one by itself;
// nullopt when nothing is there.
std::optional<ListedEntry> describePath(const std::filesystem::path& path, std::string windowsName);

// Every entry but "." and ".." in the host's directory order whose Windows name is shorter than
// `nameLimit` bytes and matches `foldedPattern` (empty: every name); links are described by what
// they name, a dangling one by itself. nullopt with errno set when the folder cannot be read.
// The entries come in consecutive runs; a large folder is described by several threads at once,
// as describing an entry costs the host a name lookup that the listing itself does not need.
std::optional<std::vector<std::vector<ListedEntry>>> listFolder(const std::filesystem::path& folder,
                                                                const std::u32string& foldedPattern,
                                                                size_t nameLimit);

} // namespace machine
