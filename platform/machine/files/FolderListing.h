#pragma once

// The entries of one host folder as a Windows directory search delivers them.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace machine {

// What the search reports of an entry besides its name.
struct EntryFacts {
    bool folder = false;
    bool readOnly = false; // no write permission bit
    unsigned long long size = 0;
    timespec changed {};
    timespec accessed {};
    timespec written {};
};

EntryFacts describeEntry(const struct stat& info);

// One entry by its host path: a link described by what it names, a dangling one by itself;
// nullopt when nothing is there.
std::optional<EntryFacts> describePath(const std::filesystem::path& path);

// Consecutive entries of a listing. Their names are kept back to back in one buffer, so that a
// listing allocates per run rather than per entry.
struct ListedRun {
    struct Entry {
        std::uint32_t name;   // offset in names
        std::uint32_t length; // without the NUL that follows it there
        EntryFacts facts;
    };
    std::string names;
    std::vector<Entry> entries;

    std::string_view windowsName(const Entry& entry) const { return {names.data() + entry.name, entry.length}; }
};

// Every entry but "." and ".." in the host's directory order whose Windows name is shorter than
// `nameLimit` bytes and matches `foldedPattern` (empty: every name); links are described by what
// they name, a dangling one by itself. nullopt with errno set when the folder cannot be read.
// A large folder's entries are described by several threads at once, as describing an entry
// costs the host a name lookup that reading the folder does not need.
std::optional<std::vector<ListedRun>> listFolder(const std::filesystem::path& folder,
                                                 const std::u32string& foldedPattern, size_t nameLimit);

} // namespace machine
