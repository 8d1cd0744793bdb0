#include "cli/formats/Formats.h"

#include <algorithm>
#include <array>

namespace cli {

namespace {

bool control(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool safeInWord(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80
        || std::string_view("_-./+,:@%=^").find(static_cast<char>(c)) != std::string_view::npos;
}

void appendEscape(std::string& out, unsigned char c)
{
    static const char digits[] = "0123456789abcdef";
    switch (c) {
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    case '\\': out += "\\\\"; return;
    case '\'': out += "\\'"; return;
    }
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 15];
}

// Columns are as wide as their characters, counted as UTF-8 lead bytes.
std::size_t width(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

std::string escapedControls(std::string_view text)
{
    std::string out;
    for (unsigned char c : text) {
        if (control(c))
            appendEscape(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string shellWord(std::string_view text)
{
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return safeInWord(static_cast<unsigned char>(c)); }))
        return std::string(text);
    bool plain = std::none_of(text.begin(), text.end(), [](char c) { return control(static_cast<unsigned char>(c)) || c == '\''; });
    if (plain) {
        std::string out(1, '\'');
        out.append(text);
        out += '\'';
        return out;
    }
    std::string out = "$'";
    for (unsigned char c : text) {
        if (control(c) || c == '\\' || c == '\'')
            appendEscape(out, c);
        else
            out += static_cast<char>(c);
    }
    return out + "'";
}

namespace {

using Row = std::array<std::string, 7>;
// The columns a narrow terminal takes room from first, and the least each keeps. The entry itself
// is never cut: a cell pasted as an argument must name it whole.
constexpr std::array<std::size_t, 7> Shrinkable { 1, 0, 0, 0, 0, 1, 1 };
constexpr std::size_t Narrowest = 8;

// The first `room` characters of a cell, its last one "…" where text is left out.
std::string cut(const std::string& text, std::size_t room)
{
    if (width(text) <= room)
        return text;
    std::string out;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool lead = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (lead && ++kept == room)
            break;
        out += text[i];
    }
    return out + "\u2026";
}

// Takes room from the widest shrinkable column, one character at a time, until the line fits or
// every shrinkable column is down to its least.
void fit(std::array<std::size_t, 7>& widths, std::size_t first, std::size_t lineWidth)
{
    auto total = [&] {
        std::size_t sum = 0;
        for (std::size_t i = first; i < widths.size(); ++i)
            sum += widths[i] + (i + 1 < widths.size() ? 2 : 0);
        return sum;
    };
    for (std::size_t over = total(); over > lineWidth; --over) {
        std::size_t widest = widths.size();
        for (std::size_t i = first; i < widths.size(); ++i)
            if (Shrinkable[i] && widths[i] > Narrowest && (widest == widths.size() || widths[i] > widths[widest]))
                widest = i;
        if (widest == widths.size())
            return;
        --widths[widest];
    }
}

} // namespace

void writeTable(std::ostream& out, const std::vector<Entry>& entries, bool withPrefix, std::size_t lineWidth)
{
    std::vector<Row> rows;
    rows.push_back({ "PREFIX", "ENTRY", "TYPE", "RUNS", "ENABLED", "TARGET", "COMMAND" });
    for (const Entry& e : entries)
        rows.push_back({ escapedControls(e.prefix.string()), shellWord(e.reference()), e.type, std::string(runsName(e.runs)),
                         e.enabled ? "yes" : "no", escapedControls(e.target) + (e.targetExists || e.target.empty() ? "" : " (missing)"),
                         escapedControls(e.command) });
    std::array<std::size_t, 7> widths {};
    for (const Row& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], width(row[i]));
    const std::size_t first = withPrefix ? 0 : 1;
    if (lineWidth)
        fit(widths, first, lineWidth);
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t i = first; i < row.size(); ++i) {
            std::string cell = lineWidth ? cut(row[i], widths[i]) : row[i];
            line += cell;
            if (i + 1 < row.size())
                line += std::string(widths[i] - width(cell) + 2, ' ');
        }
        out << line << '\n';
    }
}

} // namespace cli
