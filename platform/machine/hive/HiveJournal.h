#pragma once

// What a change of a hive keeps on the Linux side, so that nothing but the hive itself is ever
// left on the Windows drive: one file per hive under $XDG_STATE_HOME/pellomarch/hives (by default
// ~/.local/state/pellomarch/hives), named after the device and inode of the hive's folder and the
// hive's name. Writers of this host take an exclusive lock on it, and before a writer makes its
// temporary file beside the hive it records its process id there. The next writer removes what a
// writer that died left: only temporary files of the program's own form made by that process.

#include <filesystem>
#include <optional>

namespace machine {

class HiveJournal {
public:
    // Takes the hive's lock (waiting for it, or with Wait::No giving up at once with EWOULDBLOCK)
    // and cleans up after a writer that died. nullopt with errno set where the state folder or
    // file cannot be made.
    enum class Wait { Yes, No };
    static std::optional<HiveJournal> lock(const std::filesystem::path& hive, Wait wait = Wait::Yes);
    static std::filesystem::path stateFolder();

    HiveJournal(HiveJournal&& other) noexcept;
    HiveJournal& operator=(HiveJournal&&) = delete;
    ~HiveJournal(); // releases the lock

    const std::filesystem::path& file() const { return m_file; }
    // Records, durably, that this process is about to make a temporary file beside the hive; and
    // that it has none left there. 0 or an errno.
    int recordWriter();
    int clear();

private:
    HiveJournal(int fd, std::filesystem::path file, std::filesystem::path hiveFolder);
    void removeLeftovers();

    int m_fd = -1;
    std::filesystem::path m_file;
    std::filesystem::path m_hiveFolder;
};

} // namespace machine
