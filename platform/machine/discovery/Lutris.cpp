#include "machine/discovery/Launchers.h"
#include "machine/discovery/YamlDocument.h"

namespace machine::discovery {

namespace fs = std::filesystem;

namespace {

// Lutris keeps a configuration per game, under its data folder in newer versions and under its
// configuration folder in older ones; the Flatpak's are below its own home.
constexpr const char* GameFolders[] = {
    ".config/lutris/games",
    ".local/share/lutris/games",
    ".var/app/net.lutris.Lutris/config/lutris/games",
    ".var/app/net.lutris.Lutris/data/lutris/games",
};

// A configuration is named after the game's slug and the time it was made ("gog-galaxy-1706282548").
std::string slugOf(const fs::path& config)
{
    std::string stem = config.stem().string();
    std::size_t dash = stem.rfind('-');
    bool stamped = dash != std::string::npos && dash > 0 && allDigits(std::string_view(stem).substr(dash + 1));
    return stamped ? stem.substr(0, dash) : stem;
}

// The human name is in Lutris' database (pga.db); an installer also writes it into the game's
// configuration, and a game added by hand has only its slug, in the file's name.
std::string gameName(const YamlDocument& game, const fs::path& config)
{
    for (const char* key : { "name", "game_slug" })
        if (std::optional<std::string> name = game.scalar({ key }); name && !name->empty())
            return *name;
    return slugOf(config);
}

} // namespace

void findLutris(Search& search)
{
    for (const char* folder : GameFolders) {
        for (const fs::path& config : filesEndingIn(search.home() / folder, { ".yml", ".yaml" })) {
            std::optional<YamlDocument> game = YamlDocument::read(search, config);
            if (!game)
                continue;
            // A game option ("game"); also looked for among the runner's ("wine"), where
            // configurations written by hand put it.
            for (const char* section : { "game", "wine" })
                if (std::optional<std::string> prefix = game->scalar({ section, "prefix" }); prefix && !prefix->empty())
                    search.add(search.hostPath(*prefix), gameName(*game, config), "lutris");
        }
    }
}

} // namespace machine::discovery
