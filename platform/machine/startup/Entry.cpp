#include "machine/startup/Entry.h"

namespace machine::startup {

namespace {

std::string withProfile(const Place* place, const std::string& profile)
{
    std::string out(place->id);
    return profile.empty() ? out : out + "@" + profile;
}

} // namespace

std::string Entry::placeName() const { return withProfile(place, profile); }

std::string Entry::reference() const { return placeName() + "/" + name; }

std::string EntryName::placeName() const { return withProfile(place, profile); }

std::optional<EntryName> parsePlaceName(MachineKind kind, std::string_view text)
{
    EntryName out;
    std::size_t at = kind == MachineKind::WindowsInstallation ? text.find('@') : std::string_view::npos;
    out.place = findPlace(kind, text.substr(0, at));
    if (!out.place || (at != std::string_view::npos && at + 1 == text.size()))
        return std::nullopt;
    if (at != std::string_view::npos)
        out.profile = std::string(text.substr(at + 1));
    return out;
}

std::optional<EntryName> parseEntryName(MachineKind kind, std::string_view text)
{
    std::size_t slash = text.find('/');
    if (slash == std::string_view::npos || slash + 1 == text.size())
        return std::nullopt;
    std::optional<EntryName> out = parsePlaceName(kind, text.substr(0, slash));
    if (out)
        out->name = std::string(text.substr(slash + 1));
    return out;
}

} // namespace machine::startup
