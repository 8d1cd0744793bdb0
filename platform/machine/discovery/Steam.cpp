#include "machine/discovery/Launchers.h"
#include "machine/discovery/Vdf.h"

#include <set>
#include <system_error>

namespace machine::discovery {

namespace fs = std::filesystem;

namespace {

// ~/.steam/steam is a link to the installation in use; the Flatpak keeps its own below its home.
constexpr const char* Installations[] = {
    ".steam/steam",
    ".local/share/Steam",
    ".var/app/com.valvesoftware.Steam/.local/share/Steam",
};

std::optional<VdfNode> readVdf(Search& search, const fs::path& file)
{
    std::optional<std::string> text = search.read(file, ConfigFileCap);
    if (!text)
        return std::nullopt;
    std::optional<VdfNode> top = parseVdf(*text);
    if (!top || top->children.empty() || !top->children.front().block) {
        search.skip(file, "no KeyValues text as Steam writes it");
        return std::nullopt;
    }
    return top;
}

// The installation's own library, then each that libraryfolders.vdf lists: a numbered block with a
// "path" today, a numbered path in the files of older clients.
std::vector<fs::path> libraries(Search& search, const fs::path& steam)
{
    std::vector<fs::path> out { steam };
    // The list is in steamapps/, and in config/ as well in newer clients.
    for (const char* list : { "steamapps/libraryfolders.vdf", "config/libraryfolders.vdf" }) {
        std::optional<VdfNode> top = readVdf(search, steam / list);
        if (!top)
            continue;
        for (const VdfNode& library : top->children.front().children) {
            if (!allDigits(library.key))
                continue;
            const VdfNode* path = library.block ? library.find("path") : &library;
            if (path && !path->block && !path->value.empty())
                out.push_back(path->value);
        }
    }
    return out;
}

// The game's name in its manifest in the same library; empty where there is none (a game that is
// not Steam's own, added to its library as a shortcut).
std::string gameName(Search& search, const fs::path& library, const std::string& appid)
{
    std::optional<VdfNode> top = readVdf(search, library / "steamapps" / ("appmanifest_" + appid + ".acf"));
    const VdfNode* name = top ? top->children.front().find("name") : nullptr;
    return name && !name->block ? name->value : "";
}

} // namespace

void findSteam(Search& search)
{
    std::set<fs::path> seen;
    for (const char* installation : Installations) {
        for (const fs::path& library : libraries(search, search.home() / installation)) {
            std::error_code error;
            fs::path real = fs::canonical(library, error);
            if (error || !seen.insert(real).second)
                continue;
            for (const fs::path& game : subfolders(real / "steamapps" / "compatdata")) {
                if (!search.wants(game / "pfx"))
                    continue;
                std::string appid = game.filename().string();
                search.add(game / "pfx", gameName(search, real, appid), "steam");
            }
        }
    }
}

} // namespace machine::discovery
