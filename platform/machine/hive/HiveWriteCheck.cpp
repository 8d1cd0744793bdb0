/*
 * Decides whether a hive may be written, judging by the first bytes of the hive and of the
 * hibernation file, by the mount and by the permissions. head() supplies the bytes to isDirtyHive
 * and holdsHibernationImage, and hiveWriteRefusal turns the first condition that holds into a
 * sentence. No answer is cached here, so a later call looks at the files again.
 */
#include "machine/hive/HiveWriteCheck.h"

#include "machine/files/HostFile.h"

#include <cerrno>
#include <cstring>
#include <sys/statvfs.h>
#include <unistd.h>

namespace machine {

namespace {

// The first bytes of a file; fewer where it is shorter, nullopt where it cannot be read.
std::optional<std::string> head(const std::filesystem::path& file, std::size_t size)
{
    int fd = openRegularFile(file);
    if (fd < 0)
        return std::nullopt;
    std::string bytes(size, '\0');
    std::size_t used = 0;
    // read may return fewer bytes than asked, so it is repeated until size is reached. An
    // interrupted call is retried; end of file and other errors end the loop, and the bytes read
    // so far are kept.
    while (used < size) {
        ssize_t n = ::read(fd, bytes.data() + used, size - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(used);
    return bytes;
}

std::uint32_t littleEndian32(const std::string& bytes, std::size_t at)
{
    // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended into the
    // higher bits. The bytes 01 02 00 00 give 1 + 2 * 256 = 513.
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

bool sameLetters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

bool isDirtyHive(const std::filesystem::path& hive)
{
    // The header: "regf", then the primary and the secondary sequence number.
    std::optional<std::string> header = head(hive, 12);
    // A header that is unreadable, short or without "regf" counts as not dirty. Sequence numbers 7
    // and 6 are dirty, 7 and 7 are not. The size is tested before littleEndian32 indexes up to
    // byte 11.
    return header && header->size() == 12 && header->compare(0, 4, "regf") == 0
        && littleEndian32(*header, 4) != littleEndian32(*header, 8);
}

bool holdsHibernationImage(const std::filesystem::path& hibernationFile)
{
    // A resumable image starts "hibr" (also in capitals), "wake" or "rstr" while it is being
    // restored; Windows zeroes the signature once it has resumed.
    std::optional<std::string> signature = head(hibernationFile, 4);
    if (!signature || signature->size() < 4)
        return false;
    for (std::string_view active : {"hibr", "wake", "rstr"})
        if (sameLetters(*signature, active))
            return true;
    return false;
}

std::optional<std::string> hiveWriteRefusal(const std::filesystem::path& hive,
                                            const std::optional<std::filesystem::path>& hibernationFile)
{
    if (hibernationFile && holdsHibernationImage(*hibernationFile))
        return "Windows is hibernated or was shut down with fast startup (" + hibernationFile->string()
            + " holds an image to resume), so it would bring back its registry as it was; start Windows"
              " and shut it down fully first";
    if (isDirtyHive(hive))
        return "The hive " + hive.string()
            + " was not closed cleanly (changes wait in its transaction logs .LOG1/.LOG2); start Windows once to"
              " apply them";
    const std::filesystem::path folder = hive.parent_path();
    struct statvfs volume {};
    if (::statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY))
        return "The hive " + hive.string() + " is on a file system mounted read-only";
    // HiveStore renames a new file over the hive, so the folder needs write and search permission
    // too. The || stops at the first access that fails, so errno belongs to that one.
    if (::access(hive.c_str(), W_OK) != 0 || ::access(folder.c_str(), W_OK | X_OK) != 0)
        return "The hive " + hive.string() + " cannot be written: " + std::strerror(errno);
    return std::nullopt;
}

} // namespace machine
