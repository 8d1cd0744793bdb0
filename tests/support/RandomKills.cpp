#include "RandomKills.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace {

constexpr std::uint32_t Begins = 0xFFFFFFFF;

[[noreturn]] void writeForever(const Change& change, int report)
{
    for (;;) {
        std::uint32_t done = 0;
        if (::write(report, &Begins, sizeof Begins) != sizeof Begins)
            ::_exit(4);
        if (!change(&done))
            ::_exit(3);
        if (::write(report, &done, sizeof done) != sizeof done)
            ::_exit(4);
    }
}

} // namespace

RandomKills::RandomKills(const std::function<bool()>& timedChange)
{
    const auto started = std::chrono::steady_clock::now();
    m_timedChangeMade = timedChange();
    m_changeTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    m_delay = std::uniform_int_distribution<long>(0, 3 * m_changeTime.count() / 2 + 1000);
}

KilledWriter RandomKills::killWriter(const std::function<Change()>& makeWriter, std::uint32_t confirmed)
{
    KilledWriter out;
    out.lastWhole = confirmed;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        out.error = "no pipe";
        return out;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        writeForever(makeWriter(), ends[1]);
    }
    ::close(ends[1]);
    if (child < 0) {
        ::close(ends[0]);
        out.error = "no child";
        return out;
    }
    ::usleep(static_cast<useconds_t>(m_delay(m_random)));
    ::kill(child, SIGKILL);
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        out.error = "the writer was not waited for";
    else if (!WIFSIGNALED(status))
        out.error = "the writer stopped by itself with " + std::to_string(WEXITSTATUS(status));
    std::uint32_t reported = 0;
    while (::read(ends[0], &reported, sizeof reported) == sizeof reported) {
        out.withinChange = reported == Begins;
        if (!out.withinChange)
            out.lastWhole = reported;
    }
    ::close(ends[0]);
    m_killedWithinChange += out.withinChange;
    return out;
}

} // namespace testing_support
