#pragma once

// Each launcher's own record of the prefixes it keeps, read as that launcher writes it, in its
// native home and in its Flatpak's. Every folder it names is added to the search with the name
// the launcher shows for it, whether or not a prefix is there yet.

#include "machine/discovery/Search.h"

namespace machine::discovery {

// Each bottle folder, by the Name of its bottle.yml.
void findBottles(Search& search);
// The prefix of each game configuration, by the game's name.
void findLutris(Search& search);
// Each Proton prefix of every library of every Steam installation, by its game's name.
void findSteam(Search& search);
// The winePrefix of each game configuration, by the game's title in the stores' caches; then the
// prefixes in Heroic's default folder.
void findHeroic(Search& search);

} // namespace machine::discovery
