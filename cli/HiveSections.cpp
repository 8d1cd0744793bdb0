#include "cli/HiveSections.h"

#include "machine/registry/RegistryText.h"


namespace cli {

namespace text = machine::registry_text;

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// A key as its section line spells it: backslashes doubled, ASCII lower-cased for the comparison.
// Keys of other characters are compared after decoding the line.
struct Wanted {
    std::string ascii;   // empty where the key is not all ASCII
    std::u16string folded;
};

bool sectionIs(std::string_view line, const Wanted& key)
{
    if (!key.ascii.empty()) {
        if (line.size() < key.ascii.size() + 2 || line[key.ascii.size() + 1] != ']')
            return false;
        for (std::size_t i = 0; i < key.ascii.size(); ++i)
            if (lower(line[i + 1]) != key.ascii[i])
                return false;
        return true;
    }
    const char* p = line.data() + 1;
    std::u16string name;
    return text::readEscaped(p, line.data() + line.size(), ']', &name) && text::fold(name) == key.folded;
}

} // namespace

std::optional<machine::RegistryFile> parseSections(std::string_view text, const std::vector<std::u16string>& keys,
                                                   std::string& error)
{
    std::vector<Wanted> wanted;
    for (const std::u16string& key : keys) {
        Wanted w { {}, text::fold(key) };
        bool ascii = true;
        for (char16_t c : w.folded) {
            ascii = ascii && c >= 0x20 && c < 0x7F && c != '[' && c != ']' && c != '"';
            if (c == '\\')
                w.ascii += '\\';
            w.ascii += static_cast<char>(c);
        }
        if (!ascii)
            w.ascii.clear();
        wanted.push_back(std::move(w));
    }
    std::string kept;
    bool inWanted = false, inHeader = true;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(start, end - start);
        // Section lines are the only lines that begin with '[': values begin with '"' or '@',
        // continued data with blanks.
        if (line.front() == '[') {
            inHeader = false;
            inWanted = false;
            for (const Wanted& key : wanted)
                if (sectionIs(line, key)) {
                    inWanted = true;
                    break;
                }
        }
        if (inHeader || inWanted)
            kept.append(line);
        start = end;
    }
    return machine::RegistryFile::parse(std::move(kept), &error);
}

} // namespace cli
