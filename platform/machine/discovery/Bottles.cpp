#include "machine/discovery/Launchers.h"
#include "machine/discovery/YamlDocument.h"

namespace machine::discovery {

namespace fs = std::filesystem;

void findBottles(Search& search)
{
    for (const char* place : { ".local/share/bottles/bottles", ".var/app/com.usebottles.bottles/data/bottles/bottles" }) {
        for (fs::path& bottle : subfolders(search.home() / place)) {
            if (!search.wants(bottle))
                continue;
            std::optional<YamlDocument> config = YamlDocument::read(search, bottle / "bottle.yml");
            std::optional<std::string> name = config ? config->scalar({ "Name" }) : std::nullopt;
            search.add(std::move(bottle), name.value_or(""), "bottles");
        }
    }
}

} // namespace machine::discovery
