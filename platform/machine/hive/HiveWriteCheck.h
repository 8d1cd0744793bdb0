#pragma once

// Whether a hive of an offline Windows installation may be changed. Windows would find the hive
// inconsistent after a change where its header says it is dirty (the two sequence numbers differ:
// changes wait in the transaction logs .LOG1/.LOG2), or where Windows is hibernated or was shut
// down with fast startup (hiberfil.sys holds an image that restores the registry as it was in
// memory); and nothing can be changed on a read-only mount.

#include <filesystem>
#include <optional>
#include <string>

namespace machine {

// Why the hive must not be written, as a sentence for the user; nullopt where it may be.
// `hibernationFile` is the installation's hiberfil.sys, where it has one.
std::optional<std::string> hiveWriteRefusal(const std::filesystem::path& hive,
                                            const std::optional<std::filesystem::path>& hibernationFile);

// The parts, for callers and tests that need one.
bool isDirtyHive(const std::filesystem::path& hive);
bool holdsHibernationImage(const std::filesystem::path& hibernationFile);

} // namespace machine
