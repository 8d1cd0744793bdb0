#include "cli/formats/TerminalWidth.h"

#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>

namespace cli {

std::size_t terminalWidth()
{
    if (!::isatty(STDOUT_FILENO))
        return 0;
    struct winsize size {};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    // A terminal that does not say its size: the shell's idea of it, else the usual 80.
    if (const char* columns = std::getenv("COLUMNS"))
        if (long value = std::strtol(columns, nullptr, 10); value > 0)
            return static_cast<std::size_t>(value);
    return 80;
}

} // namespace cli
