#pragma once

// How wide the table may be: the terminal's width where standard output is one, else 0 (whole
// cells: a pipe or a file gets every character).

#include <cstddef>

namespace cli {

std::size_t terminalWidth();

} // namespace cli
