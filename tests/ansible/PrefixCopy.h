#pragma once

#include <filesystem>

namespace fleet_testing {

enum class CopyKind {
    // The prefix's files shared with the original through hard links, its top-level files (the
    // registry files) copied: enough for pellomarch-cli, which writes a file anew and renames it
    // over the old, and a fraction of the disk that dozens of whole copies of a booted prefix take.
    Linked,
    // Every file copied, for a prefix that Wine itself will run in.
    Whole,
};

// A copy of the Wine prefix `from` at `to`, which must not exist yet.
void copyPrefix(const std::filesystem::path& from, const std::filesystem::path& to, CopyKind kind);

} // namespace fleet_testing
