#include "machine/discovery/Launchers.h"

#include <nlohmann/json.hpp>

#include <map>

namespace machine::discovery {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* ConfigFolders[] = { ".config/heroic", ".var/app/com.heroicgameslauncher.hgl/config/heroic" };

// Where Heroic keeps a game's title, by its app name: legendary's list of installed games (an
// object keyed by app name), the list of sideloaded apps, and the stores' caches of their whole
// libraries (an array of games). GamesConfig holds only the app name. Small files first: the
// caches are read only for a game the others do not name.
constexpr const char* TitleFiles[] = {
    "legendaryConfig/legendary/installed.json",
    "sideload_apps/library.json",
    "store_cache/gog_library.json",
    "gog_store/library.json",
    "store_cache/nile_library.json",
    "store_cache/legendary_library.json",
};

std::optional<json> readJson(Search& search, const fs::path& file, std::size_t cap)
{
    std::optional<std::string> text = search.read(file, cap);
    if (!text)
        return std::nullopt;
    json document = json::parse(*text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        search.skip(file, "no JSON object");
        return std::nullopt;
    }
    return document;
}

const std::string* stringAt(const json& object, const char* key)
{
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

void collectTitle(const json& game, std::map<std::string, std::string>& titles)
{
    if (!game.is_object())
        return;
    const std::string* app = stringAt(game, "app_name");
    const std::string* title = stringAt(game, "title");
    if (app && title && !title->empty())
        titles.emplace(*app, *title);
}

// The title files are read one after another, as far as a title asked for is not found yet.
class Titles {
public:
    Titles(Search& search, fs::path heroic) : m_search(search), m_heroic(std::move(heroic)) {}

    std::string of(const std::string& app)
    {
        auto found = m_titles.find(app);
        for (; found == m_titles.end() && m_read < std::size(TitleFiles); found = m_titles.find(app))
            readTitles(TitleFiles[m_read++]);
        return found == m_titles.end() ? "" : found->second;
    }

private:
    void readTitles(const char* file)
    {
        std::optional<json> document = readJson(m_search, m_heroic / file, LibraryFileCap);
        if (!document)
            return;
        for (const json& member : *document) {
            collectTitle(member, m_titles);
            if (member.is_array())
                for (const json& game : member)
                    collectTitle(game, m_titles);
        }
    }

    Search& m_search;
    fs::path m_heroic;
    std::size_t m_read = 0;
    std::map<std::string, std::string> m_titles;
};

// GamesConfig/<app>.json holds the game's settings under its app name, beside "version" and
// "explicit". A Proton prefix is the "pfx" folder of the winePrefix, a Wine one the folder itself.
void findConfiguredPrefixes(Search& search, const fs::path& heroic)
{
    Titles titles(search, heroic);
    for (const fs::path& file : filesEndingIn(heroic / "GamesConfig", { ".json" })) {
        std::optional<json> config = readJson(search, file, ConfigFileCap);
        if (!config)
            continue;
        for (const auto& [app, settings] : config->items()) {
            const std::string* prefix = settings.is_object() ? stringAt(settings, "winePrefix") : nullptr;
            if (!prefix || prefix->empty())
                continue;
            fs::path folder = search.hostPath(*prefix);
            if (!search.wants(folder) && !search.wants(folder / "pfx"))
                continue;
            std::string title = titles.of(app);
            search.add(folder, title, "heroic");
            search.add(folder / "pfx", title, "heroic");
        }
    }
}

} // namespace

void findHeroic(Search& search)
{
    for (const char* heroic : ConfigFolders)
        findConfiguredPrefixes(search, search.home() / heroic);
    // A game's prefix is made in the default folder under its title, which is the folder's name;
    // older versions made it in Prefixes itself.
    for (const char* place : { "Games/Heroic/Prefixes/default", "Games/Heroic/Prefixes" })
        for (const fs::path& folder : subfolders(search.home() / place)) {
            search.add(folder, "", "heroic");
            search.add(folder / "pfx", "", "heroic");
        }
}

} // namespace machine::discovery
