#include "HeldLock.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

HeldLock::HeldLock(const std::filesystem::path& file)
{
    if (!std::filesystem::exists(file.parent_path()))
        m_made = file.parent_path();
    std::filesystem::create_directories(file.parent_path());
    int ready[2];
    if (::pipe(ready) != 0)
        return;
    m_child = ::fork();
    if (m_child == 0) {
        int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        char done = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &done, 1);
        ::pause();
        ::_exit(0);
    }
    char done = 0;
    m_held = m_child > 0 && ::read(ready[0], &done, 1) == 1 && done == 'y';
    ::close(ready[0]);
    ::close(ready[1]);
}

HeldLock::~HeldLock()
{
    if (m_child > 0) {
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
    }
    std::error_code ignored;
    if (!m_made.empty())
        std::filesystem::remove_all(m_made, ignored);
}

} // namespace testing_support
