#pragma once

// A host file open for reading or writing, for the file functions' handles. Only regular files
// open: a FIFO or a device at the name is refused without waiting on it.

#include "machine/files/HostFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace machine {

enum class FileAccess { Read, Write, ReadWrite };

enum class Creation {
    New,              // create; fail when something, a link included, is at the name
    Always,           // create or truncate
    Existing,         // open what is there
    ExistingOrNew,    // open or create
    TruncateExisting, // open what is there and truncate it
};

class OpenFile {
public:
    OpenFile() = default;
    ~OpenFile();
    OpenFile(OpenFile&& other) noexcept;
    OpenFile& operator=(OpenFile&& other) noexcept;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // nullopt with errno set (EISDIR for a folder, NotARegularFile for anything else not a file,
    // ELOOP for a link with Links::Refuse).
    static std::optional<OpenFile> open(const std::filesystem::path& file, FileAccess access, Creation creation,
                                        Links links = Links::Follow);

    // Each returns false with errno set on failure; `done` is what was transferred before it.
    bool read(void* buffer, std::size_t size, std::size_t& done);
    bool write(const void* buffer, std::size_t size, std::size_t& done);
    bool sync();
    std::optional<std::uint64_t> size() const;
    bool close();

private:
    explicit OpenFile(int fd)
        : m_fd(fd)
    {
    }
    int m_fd = -1;
};

} // namespace machine
