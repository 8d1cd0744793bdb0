#pragma once

// One look through a home folder for prefixes: the folders that launchers name, in the order
// they are met, and the launcher files that had to be left out. A home may hold anything at a
// launcher file's name (a FIFO, a link to /dev/zero, a file of gigabytes), so every file is read
// through here: a regular file only, never waited on, never larger than its cap.

#include "machine/discovery/PrefixDiscovery.h"

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <sys/types.h>

namespace machine::discovery {

// A launcher's configuration or manifest; the largest seen are some kilobytes.
inline constexpr std::size_t ConfigFileCap = std::size_t(4) << 20;
// A store's cache of its whole library, with every game's descriptions and pictures' addresses.
inline constexpr std::size_t LibraryFileCap = std::size_t(64) << 20;

struct Candidate {
    std::filesystem::path folder;
    std::string name; // empty where the launcher gives none
    std::string launcher;
};

class Search {
public:
    explicit Search(std::filesystem::path home) : m_home(std::move(home)) {}
    // A look for how one folder is named: only the candidates that may be that folder are kept,
    // and a launcher reads the files that name a candidate only where wants() says so.
    Search(std::filesystem::path home, const std::filesystem::path& only);

    const std::filesystem::path& home() const { return m_home; }

    // Whether a candidate at `folder` is kept: always in a look for every prefix; in a look for
    // one folder, where it is that folder's file (the same device and inode), which any spelling
    // of the folder that resolves to it is.
    bool wants(const std::filesystem::path& folder) const;

    // Dropped where it is not wanted.
    void add(std::filesystem::path folder, std::string name, std::string_view launcher);
    // Each folder of `place` (below the home folder), named by itself.
    void addEachFolder(const std::filesystem::path& place, std::string_view launcher);

    // The bytes of a launcher's file. nullopt where there is none, and also, with the file named
    // among the skipped, where it is no regular file, is larger than `cap` or cannot be read.
    std::optional<std::string> read(const std::filesystem::path& file, std::size_t cap);
    // A file that was read but is not in its launcher's format.
    void skip(const std::filesystem::path& file, std::string reason);

    // A value from a launcher's file as a host path: "~" and "~/..." are below the home folder.
    std::filesystem::path hostPath(const std::string& value) const;

    const std::vector<Candidate>& candidates() const { return m_candidates; }
    std::vector<SkippedFile> takeSkipped() { return std::move(m_skipped); }

private:
    std::filesystem::path m_home;
    // In a look for one folder, that folder's device and inode; none where it does not exist.
    bool m_forOne = false;
    std::optional<std::pair<dev_t, ino_t>> m_only;
    std::vector<Candidate> m_candidates;
    std::vector<SkippedFile> m_skipped;
};

// Whether `text` is a number: an app id, a time stamp.
bool allDigits(std::string_view text);

// A folder's own name; for Proton's "pfx", the name of the folder that holds it (Steam's app id,
// Heroic's game title).
std::string folderName(const std::filesystem::path& folder);

// The folders in `folder` (links to folders among them), by name.
std::vector<std::filesystem::path> subfolders(const std::filesystem::path& folder);
// The entries of `folder` whose names end in one of `endings` and that are no folder, by name.
// Whatever else they are is left to Search::read to refuse, so that it is named, not passed by.
std::vector<std::filesystem::path> filesEndingIn(const std::filesystem::path& folder,
                                                 std::initializer_list<std::string_view> endings);

} // namespace machine::discovery
