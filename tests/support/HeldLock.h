#pragma once

#include <filesystem>
#include <sys/types.h>

namespace testing_support {

// A POSIX write lock on a file held by a child process, as a running Wine server holds the lock
// file of its folder. The lock, and the file's folder where it was made for it, go with the object;
// the folders above stay, as other tests' servers may use them.
class HeldLock {
public:
    explicit HeldLock(const std::filesystem::path& file);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool held() const { return m_held; }
    pid_t pid() const { return m_child; } // the holder, a process of this binary's

private:
    std::filesystem::path m_made; // the file's folder, where it was made for it
    pid_t m_child = -1;
    bool m_held = false;
};

} // namespace testing_support
