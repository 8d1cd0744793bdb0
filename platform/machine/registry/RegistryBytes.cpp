/*
 * Holds a block of bytes in one of three storages: a string handed over, a heap buffer that a
 * reader fills, or a read-only mapping of a file. In each case m_data and m_size describe the
 * bytes, and m_mapped tells the destructor whether there is a mapping to undo. A buffer is made by
 * room(), filled through writable() and counted by resize(), with reserve() to grow it.
 */
#include "machine/registry/RegistryBytes.h"

#include <cstring>
#include <sys/mman.h>

namespace machine {

RegistryBytes::RegistryBytes(std::string text)
    : m_text(std::move(text))
{
    m_data = m_text.data();
    m_size = m_text.size();
}

RegistryBytes::~RegistryBytes()
{
    if (m_mapped)
        ::munmap(const_cast<char*>(m_data), m_size);
}

std::unique_ptr<RegistryBytes> RegistryBytes::room(std::size_t size)
{
    std::unique_ptr<RegistryBytes> bytes(new RegistryBytes);
    // new char[] leaves the bytes as they are: a reader's buffer is not written twice.
    bytes->m_room.reset(new char[size ? size : 1]);
    bytes->m_capacity = size;
    bytes->m_data = bytes->m_room.get();
    return bytes;
}

void RegistryBytes::reserve(std::size_t capacity)
{
    if (capacity <= m_capacity)
        return;
    std::unique_ptr<char[]> larger(new char[capacity]);
    // Only the m_size bytes counted so far move over, so a reader must call resize() before it
    // grows the buffer.
    std::memcpy(larger.get(), m_room.get(), m_size);
    m_room = std::move(larger);
    m_capacity = capacity;
    m_data = m_room.get();
}

std::unique_ptr<RegistryBytes> RegistryBytes::map(int fd, std::size_t size)
{
    void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (at == MAP_FAILED)
        return nullptr;
    std::unique_ptr<RegistryBytes> bytes(new RegistryBytes);
    bytes->m_data = static_cast<const char*>(at);
    bytes->m_size = size;
    bytes->m_mapped = true;
    return bytes;
}

void RegistryBytes::release() const
{
    if (m_mapped)
        ::madvise(const_cast<char*>(m_data), m_size, MADV_DONTNEED);
}

} // namespace machine
