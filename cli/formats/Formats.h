#pragma once

// The three forms of `list`'s output. JSON and CSV give every field, in one order: prefix,
// location, name, command, type, runs, enabled, target, target_exists, prefix_name, source (the
// last two added after the others, so that readers of the older forms still find theirs). The
// table shows the entry's own fields.

#include "cli/Entry.h"
#include "cli/formats/Format.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Aligned columns under a header, for a terminal. Each entry is shown as the shell would need it
// quoted (`'My App'`, `$'a\nb'`), so that a cell pasted as an argument names that entry exactly.
// With a `lineWidth`, the lines fit it where they can: the longest cells of the prefix, target and
// command are cut, ending in "…"; 0 keeps every cell whole.
void writeTable(std::ostream& out, const std::vector<Entry>& entries, bool withPrefix, std::size_t lineWidth = 0);
// An array of objects, one per entry.
void writeJson(std::ostream& out, const std::vector<Entry>& entries);
// A header line and one record per entry, as RFC 4180 writes them (CRLF line ends).
void writeCsv(std::ostream& out, const std::vector<Entry>& entries);

inline void writeEntries(std::ostream& out, Format format, const std::vector<Entry>& entries, bool withPrefix,
                         std::size_t lineWidth = 0)
{
    switch (format) {
    case Format::Table: writeTable(out, entries, withPrefix, lineWidth); break;
    case Format::Json: writeJson(out, entries); break;
    case Format::Csv: writeCsv(out, entries); break;
    }
}

// The text as one word of a POSIX shell: bare where it can be, else in '' or in $''.
std::string shellWord(std::string_view text);
// A text that is only read, on one line: control characters written as escapes (\n, \x1b).
std::string escapedControls(std::string_view text);

} // namespace cli
