#include "cli/Entry.h"

namespace cli {

std::string Entry::locationName() const
{
    return user.empty() ? std::string(location->id) : std::string(location->id) + "@" + user;
}

std::string Entry::reference() const { return locationName() + "/" + name; }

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
