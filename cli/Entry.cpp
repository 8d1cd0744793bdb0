#include "Entry.h"

namespace cli {

std::string Entry::reference() const { return std::string(location->id) + "/" + name; }

std::optional<EntryReference> parseReference(std::string_view text)
{
    std::size_t slash = text.find('/');
    if (slash == std::string_view::npos || slash + 1 == text.size())
        return std::nullopt;
    const Location* location = findLocation(text.substr(0, slash));
    if (!location)
        return std::nullopt;
    return EntryReference{ location, std::string(text.substr(slash + 1)) };
}

} // namespace cli
