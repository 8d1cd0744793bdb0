#pragma once

// Whether Windows paths name existing files, for many paths at once: each folder asked about more
// than once is mapped to the host once and its entries read once, so that a path costs one look-up
// in its folder's listing.
// The answers are those of resolveWindowsPath followed by a stat, as the folders were when first
// asked about: an object lives for one pass over the machine (a listing), not longer.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace machine {

class MachineRoot;

class ExistingFiles {
public:
    explicit ExistingFiles(const MachineRoot& root);
    ~ExistingFiles();
    ExistingFiles(ExistingFiles&&) noexcept;

    // Whether `windowsPath` (absolute) names an existing file, not a folder, through the drives.
    bool isFile(std::string_view windowsPath);

private:
    struct Listing;
    std::optional<bool> fromListing(std::string_view folder, std::string_view name);
    const Listing* listingOf(std::string_view windowsFolder);

    // Looked up by the path as asked, without a copy of it.
    struct PathHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view path) const { return std::hash<std::string_view>{}(path); }
    };

    const MachineRoot* m_root;
    std::unordered_map<std::string, bool, PathHash, std::equal_to<>> m_answers;
    std::unordered_map<std::string, int> m_asked;
    // A folder's listing by its Windows path as asked; null where the folder does not map plainly
    // to an existing host folder of the machine.
    std::unordered_map<std::string, std::unique_ptr<Listing>> m_folders;
};

// The check that ExistingFiles answers from listings, made for one path.
bool isExistingFile(std::string_view windowsPath, const MachineRoot& root);

} // namespace machine
