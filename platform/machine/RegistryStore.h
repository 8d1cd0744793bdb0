#pragma once

// A registry file on disk, shared with other processes. Reads come from a parse that is kept until
// the file changes; every change is made under an exclusive lock to the file as it is on disk at
// that moment, and replaces the file whole (temporary file, flush, rename), so that no change of
// another process is lost and a crash leaves either the old file or the new one.

#include "machine/RegistryFile.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace machine {

class RegistryStore {
public:
    enum class Status { Ok, Missing, BadFile, AccessDenied, WriteFailed };

    explicit RegistryStore(std::filesystem::path file);
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // The store of this process for a file, so that every user shares one parse.
    static RegistryStore& forFile(const std::filesystem::path& file);

    const std::filesystem::path& file() const { return m_file; }
    std::filesystem::path lockFile() const;

    // The file as it is now; null with the reason in `status` when it is missing or malformed.
    std::shared_ptr<const RegistryFile> load(Status& status);
    // Why the last load failed, for diagnostics.
    const std::string& error() const { return m_error; }

    // Whether changes may be written: the file and its folder are writable, and no Wine server,
    // which would write its own copy over ours, runs for the folder.
    bool writable() const;

    // Applies `change` to the file as it is on disk now and writes the result. `change` returns
    // false to leave the file alone. A malformed file is never written.
    Status update(const std::function<bool(RegistryFile&)>& change);

private:
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        long long modifiedSeconds = 0, modifiedNanoseconds = 0;
        long long changedSeconds = 0, changedNanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const struct stat& st);
    Status write(const RegistryFile& file, Stamp& written);
    void removeLeftovers() const;

    std::filesystem::path m_file;
    std::shared_ptr<const RegistryFile> m_cached;
    Stamp m_stamp;
    std::string m_error;
};

} // namespace machine
