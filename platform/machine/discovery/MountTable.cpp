#include "machine/discovery/MountTable.h"

namespace machine::discovery {

namespace {

// The kernel writes a blank, tab, newline and backslash in a path as \ and three octal digits.
std::string decoded(std::string_view field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        auto octal = [&](std::size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    for (std::size_t start = line.find_first_not_of(' '); start != std::string_view::npos;) {
        std::size_t end = line.find(' ', start);
        out.push_back(line.substr(start, end - start));
        start = end == std::string_view::npos ? end : line.find_first_not_of(' ', end);
    }
    return out;
}

} // namespace

// A line: id, parent id, major:minor, root, mount point, options, optional fields, "-", type,
// source, super options.
std::vector<Mount> parseMountTable(std::string_view text)
{
    std::vector<Mount> out;
    while (!text.empty()) {
        std::size_t newline = text.find('\n');
        std::vector<std::string_view> parts = fields(text.substr(0, newline));
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        std::size_t separator = 6;
        while (separator < parts.size() && parts[separator] != "-")
            ++separator;
        if (separator + 1 >= parts.size() || parts[4].empty() || parts[4][0] != '/')
            continue;
        out.push_back({ std::string(parts[2]), decoded(parts[3]), decoded(parts[4]), decoded(parts[separator + 1]) });
    }
    return out;
}

} // namespace machine::discovery
