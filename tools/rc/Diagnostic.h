#pragma once

#include <stdexcept>
#include <string>

namespace rc {

struct Location {
    std::string file;
    int line = 0;
};

// Every fault in a script ends the compilation; the message names the place, as compilers do.
class CompileError : public std::runtime_error {
public:
    CompileError(const Location& where, const std::string& message)
        : std::runtime_error(where.file + ":" + std::to_string(where.line) + ": error: " + message)
        , m_where(where)
    {
    }

    const Location& where() const { return m_where; }

private:
    Location m_where;
};

} // namespace rc
