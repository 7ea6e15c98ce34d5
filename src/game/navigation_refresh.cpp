// Keeps the game's navigation map in step with the town.

#include <algorithm>

#include "game/game.h"

namespace vh {

void Game::refresh_navigation() {
    // Checked every tick, so the layout goes into a fixed buffer and the map
    // (with its path cache) survives unless the town really changed.
    Building layout[MaxTownBuildings];
    const std::size_t n = town_layout(world_.kingdom, layout);
    if (std::equal(layout, layout + n, nav_.buildings.begin(), nav_.buildings.end())) return;
    nav_ = NavMap(std::vector<Building>(layout, layout + n));
}

}  // namespace vh
