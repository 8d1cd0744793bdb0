#include "cli/formats/Formats.h"

namespace cli {

namespace {

std::string field(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

} // namespace

void writeCsv(std::ostream& out, const std::vector<Entry>& entries)
{
    out << "prefix,location,name,command,type,runs,enabled,target,target_exists,prefix_name,source\r\n";
    for (const Entry& e : entries)
        out << field(e.prefix.string()) << ',' << e.locationName() << ',' << field(e.name) << ',' << field(e.command) << ','
            << field(e.type) << ',' << runsName(e.runs) << ',' << (e.enabled ? "true" : "false") << ',' << field(e.target)
            << ',' << (e.targetExists ? "true" : "false") << ',' << field(e.prefixName) << ',' << field(e.prefixSource) << "\r\n";
}

} // namespace cli
