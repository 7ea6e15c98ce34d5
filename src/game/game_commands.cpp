// The ruler's commands. Each one validates against the current world and either
// succeeds whole, with a chronicle line, or changes nothing and writes nothing.

#include <string>

#include "game/game.h"

namespace vh {

// Turns the ruler's orders into changes to the treasury, the board and the heroes, and only while
// the outcome is running. A posted reward moves from treasury to escrow and stays there until
// settle_bounty releases it, so the two amounts have to change together. Cancelling takes the
// payouts from the board, lets settle_bounty move the gold, then frees the heroes who were on the
// bounty.
bool Game::build(int32_t kind) {
    const int64_t cost = world_.build_cost(kind);
    Kingdom& k = world_.kingdom;
    // A cost of 0 is refused, not built for free.
    if (world_.outcome != Outcome::running || cost == 0 || k.treasury < cost) return false;
    k.treasury -= cost;

    std::string what;
    switch (static_cast<BuildingKind>(kind)) {
    case BuildingKind::market:
        ++k.markets;
        what = "a market";
        break;
    case BuildingKind::smithy:
        ++k.smithy_level;
        what = "a smithy upgrade (level " + std::to_string(k.smithy_level) + ")";
        break;
    case BuildingKind::walls:
        ++k.walls;
        // A damaged palace gains the same hit points as its maximum.
        k.palace_max_hp += world_.rules.walls_hp;
        k.palace_hp += world_.rules.walls_hp;
        what = "a walls";
        break;
    case BuildingKind::guild:
        ++k.guilds;
        what = "a guild";
        break;
    }
    log("The Crown builds " + what + " for " + std::to_string(cost) + " gold.");

    // The new heroes join after the building line is logged, and each one draws traits from the
    // generator.
    if (static_cast<BuildingKind>(kind) == BuildingKind::guild)
        for (int32_t i = 0; i < world_.rules.guild_heroes; ++i) add_hero(std::string(), false);
    return true;
}

// 0 can stand for a refusal because the board's ids start at 1. The limit on open bounties is
// enforced here; the board's own post does not check it.
int32_t Game::post_bounty(int32_t kind, int32_t target, int64_t reward, bool objective) {
    const Site* site = world_.find_site(target);
    Kingdom& k = world_.kingdom;
    if (world_.outcome != Outcome::running || !site || !site->alive || !site->discovered || reward <= 0 ||
        k.treasury < reward || world_.board.open_count() >= MaxOpenBounties)
        return 0;
    k.treasury -= reward;
    k.escrow += reward;

    std::string title =
        (kind == static_cast<int32_t>(BountyKind::clear) ? "Clear the " : "Slay ") + site->name;
    // Has to be built before the title is moved into post.
    std::string line = "Bounty posted: '" + title + "' for " + std::to_string(reward) + " gold" +
                       (objective ? " (objective)" : "") + ".";
    const int32_t id = world_.board.post(k.id, kind, target, std::move(title), reward, objective, world_.tick);
    log(std::move(line));
    return id;
}

bool Game::cancel_bounty(int32_t id) {
    const Bounty* bounty = world_.board.find(id);
    if (world_.outcome != Outcome::running || !bounty || bounty->status != BountyStatus::open) return false;
    const int32_t target = bounty->target;

    const std::vector<Payout> payouts = world_.board.cancel(id, world_.rules.cancel_pay_pct);
    settle_bounty(payouts, *world_.board.find(id), "cancelled");

    for (Hero& hero : world_.heroes) {
        if (hero.bounty != id) continue;
        hero.bounty = 0;
        // Only heroes on their way to this target or fighting it turn back. A waiting hero goes
        // idle, and others just lose the bounty and carry on.
        if (hero.target == target && (hero.state == HeroState::travelling || hero.state == HeroState::fighting)) {
            send_home(hero);
        } else if (hero.state == HeroState::waiting) {
            hero.state = HeroState::idle;
            hero.state_since = world_.tick;
        }
    }
    return true;
}

void Game::concede() {
    if (world_.outcome != Outcome::running) return;
    world_.outcome = Outcome::conceded;
    log("The Crown concedes. The game ends unfinished.");
}

}  // namespace vh
