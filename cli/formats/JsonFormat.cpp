#include "cli/formats/Formats.h"

#include "machine/text/Utf8.h"

namespace cli {

namespace {

// A JSON string; text that is no UTF-8 gives U+FFFD, so the output is always valid.
std::string jsonString(std::string_view text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 0;
        char32_t c = machine::utf8::decode(text, i, length);
        i += length;
        if (c == machine::utf8::Invalid)
            c = 0xFFFD;
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        }
        if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            machine::utf8::append(out, c);
        }
    }
    return out + "\"";
}

} // namespace

void writeJson(std::ostream& out, const std::vector<Entry>& entries)
{
    out << "[";
    const char* separator = "\n";
    for (const Entry& e : entries) {
        out << separator << "  {\"prefix\": " << jsonString(e.prefix.string()) << ", \"location\": " << jsonString(e.locationName())
            << ", \"name\": " << jsonString(e.name) << ", \"command\": " << jsonString(e.command) << ", \"type\": " << jsonString(e.type)
            << ", \"runs\": " << jsonString(runsName(e.runs)) << ", \"enabled\": " << (e.enabled ? "true" : "false")
            << ", \"target\": " << jsonString(e.target) << ", \"target_exists\": " << (e.targetExists ? "true" : "false")
            << ", \"prefix_name\": " << jsonString(e.prefixName) << ", \"source\": " << jsonString(e.prefixSource) << "}";
        separator = ",\n";
    }
    out << (entries.empty() ? "]\n" : "\n]\n");
}

} // namespace cli
