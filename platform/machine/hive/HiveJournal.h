#pragma once

// What keeps the writers of a hive apart and lets the next one clean up after one that died, with
// nothing on the Windows drive but the hive itself.
//
// The lock is flock() on the folder that holds the hive. A writer's rename replaces the hive but
// never its folder, every user who may write the hive may open the folder, and the kernel keeps
// the lock itself where a file system has no locks of its own (ntfs3, vfat, a FUSE mount such as
// ntfs-3g's), so writers of every user and every state folder exclude each other. One lock serves
// every hive of a folder; a thread that holds it and asks for it again is refused (EDEADLK).
//
// ntfs-3g replaces a file in two steps, with nothing at its name for a moment between, so a reader
// that finds no hive looks again holding the lock shared: the writer has then taken both steps.
//
// Before a writer makes its temporary file beside the hive it notes its process id in a file of
// its user's, under $XDG_STATE_HOME/pellomarch/hives (by default ~/.local/state/pellomarch/hives),
// named after the device and inode of the hive's folder and the hive's name. The next writer,
// holding the lock, removes the program's temporary files in the folder that its note names (the
// process id may have been taken by another process since) and those of any user whose process
// has ended: while the lock is held no writer has a temporary file there that is still wanted.

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace machine {

class HiveJournal {
public:
    // Takes the lock of the hive's folder (waiting for it, or with Wait::No giving up at once with
    // EWOULDBLOCK) and cleans up after writers that died. nullopt with errno set, and the reason
    // as a sentence in `error` where given, where the folder cannot be locked or the note made.
    enum class Wait { Yes, No };
    static std::optional<HiveJournal> lock(const std::filesystem::path& hive, Wait wait = Wait::Yes,
                                           std::string* error = nullptr);
    static std::filesystem::path stateFolder();

    // The lock taken shared, until it goes out of scope; nullopt where the folder cannot be
    // opened, and where this thread holds the lock itself (no writer is then between the steps).
    class Shared {
    public:
        explicit Shared(int fd) : m_fd(fd) {}
        Shared(Shared&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
        Shared& operator=(Shared&&) = delete;
        ~Shared();

    private:
        int m_fd = -1;
    };
    static std::optional<Shared> share(const std::filesystem::path& hive);

    HiveJournal(HiveJournal&& other) noexcept;
    HiveJournal& operator=(HiveJournal&&) = delete;
    ~HiveJournal(); // releases the lock

    // The note of this user's writer.
    const std::filesystem::path& file() const { return m_file; }
    // Records, durably, that this process is about to make a temporary file beside the hive; and
    // that it has none left there. 0 or an errno.
    int recordWriter();
    int clear();

private:
    HiveJournal(int folderFd, int noteFd, std::filesystem::path file, std::filesystem::path hiveFolder);
    void removeLeftovers();

    int m_folderFd = -1; // locked
    dev_t m_device = 0;  // of the folder
    ino_t m_inode = 0;
    int m_fd = -1;
    std::filesystem::path m_file;
    std::filesystem::path m_hiveFolder;
};

} // namespace machine
