/*
 * Makes a fingerprint of bytes in memory or of a host file. Both ways feed a Digest, whose result
 * depends on the bytes and their order but not on how they were split between calls of add, so a
 * file read in chunks matches the same content hashed at once.
 */
#include "machine/files/ContentDigest.h"

#include "machine/files/HostFile.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <unistd.h>

namespace machine {

namespace {

class Digest {
public:
    void add(std::string_view bytes)
    {
        // Read as unsigned: a negative char would be sign-extended and change the upper bits of
        // the hash too.
        for (unsigned char c : bytes)
            m_hash = (m_hash ^ c) * 1099511628211ull;
        m_size += bytes.size();
    }

    std::string text() const
    {
        static const char digits[] = "0123456789abcdef";
        std::string out = std::to_string(m_size) + ":";
        // Highest four bits first, leading zeros kept, so there are always 16 digits.
        for (int shift = 60; shift >= 0; shift -= 4)
            out += digits[(m_hash >> shift) & 15];
        return out;
    }

private:
    std::uint64_t m_hash = 14695981039346656037ull;
    std::size_t m_size = 0;
};

} // namespace

std::string contentDigest(std::string_view bytes)
{
    Digest digest;
    digest.add(bytes);
    return digest.text();
}

std::optional<std::string> fileDigest(const std::filesystem::path& file)
{
    int fd = openRegularFile(file, Links::Refuse);
    if (fd < 0)
        return std::nullopt;
    Digest digest;
    std::array<char, 1 << 16> buffer;
    ssize_t n = 0;
    while ((n = ::read(fd, buffer.data(), buffer.size())) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        digest.add(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return digest.text();
}

} // namespace machine
