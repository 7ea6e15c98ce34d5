// One tick of the game: the phase order, income, and the end of the game.

#include "game/game.h"

namespace vh {

void Game::log(std::string text) { world_.log.push_back(LogEntry{world_.tick, std::move(text)}); }

void Game::step() {
    if (world_.outcome != Outcome::running) return;
    // Taken before the tick advances, so the very first step is a second.
    const bool second = world_.tick % TicksPerSecond == 0;

    refresh_navigation();

    if (second) {
        Kingdom& k = world_.kingdom;
        k.treasury += k.markets * world_.rules.market_income + world_.rules.base_income;
        update_lairs();
        update_beast();
        choose_monster_targets();
        discover_sites();
    }

    // Indexed loops: the phases may add records to the lists they walk.
    for (size_t i = 0; i < world_.heroes.size(); ++i) update_hero(world_.heroes[i], second);
    for (size_t i = 0; i < world_.sites.size(); ++i)
        if (world_.sites[i].alive) move_site(world_.sites[i]);

    if (second) {
        resolve_combat();
        resolve_deaths();
        Kingdom& k = world_.kingdom;
        // Defeat wins over a beast killed in the same second.
        if (k.palace_hp <= 0) {
            k.palace_hp = 0;
            world_.outcome = Outcome::defeat;
            log("The palace has fallen. The kingdom is lost.");
        } else if (const Site* beast = world_.find_site(world_.objective); beast && !beast->alive) {
            world_.outcome = Outcome::victory;
            log("The beast is dead! The kingdom is saved.");
        }
    }

    ++world_.tick;
}

}  // namespace vh
