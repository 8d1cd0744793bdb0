#pragma once

// The bytes a registry file was read from, which its model keeps as long as it serializes slices
// of them: a copy in memory, or, for a file of many megabytes, the file itself mapped read-only,
// so that only the parts a reader looks at take memory.
//
// A mapping stays good where another program replaces the file by a rename, as Wine and this
// program do (it keeps the old file); one that shortens the file in place would make a later read
// of the lost part fail with SIGBUS. Only large files are mapped, and the store reads the file
// again once its stamp changes.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace machine {

class RegistryBytes {
public:
    explicit RegistryBytes(std::string text);
    ~RegistryBytes();
    RegistryBytes(const RegistryBytes&) = delete;
    RegistryBytes& operator=(const RegistryBytes&) = delete;

    // Room for `size` bytes that a reader fills (through writable()), left as they are until then.
    static std::unique_ptr<RegistryBytes> room(std::size_t size);
    // The open file `fd`, `size` bytes of it, mapped; null with errno set where it cannot be.
    static std::unique_ptr<RegistryBytes> map(int fd, std::size_t size);

    const char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    std::string_view view() const { return { m_data, m_size }; }
    bool mapped() const { return m_mapped; }

    // Room only: its bytes, how many it has room for, and how many of them are the file's.
    char* writable() { return m_room.get(); }
    std::size_t capacity() const { return m_capacity; }
    void reserve(std::size_t capacity);
    void resize(std::size_t size) { m_size = size; }
    // A mapping only: lets go of the pages read so far, which the next read of them brings back
    // from the file, so that a pass over the whole file leaves none of it resident.
    void release() const;

private:
    RegistryBytes() = default;

    std::string m_text;
    std::unique_ptr<char[]> m_room;
    std::size_t m_capacity = 0;
    const char* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_mapped = false;
};

} // namespace machine
