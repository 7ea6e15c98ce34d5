// Combat, deaths and loot, once a game second.

#include <algorithm>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/hero_power.h"
#include "game/near.h"

namespace vh {

namespace {

// Plays out the fighting around each living site, then settles who died. resolve_combat changes
// hit points, hands out loot and credits bounty damage, but marks nobody dead; resolve_deaths does
// that and so has to run after it. Until then, a hero struck down by one site still counts at the
// next. Bounties on a slain site are resolved on the board and their payouts go to settle_bounty.
constexpr int64_t BeastRegenTicks = 10 * TicksPerSecond;  // an unopposed beast heals every 10 s

}  // namespace

void Game::resolve_combat() {
    const Rules& r = world_.rules;
    Kingdom& k = world_.kingdom;
    std::vector<Hero*> attackers;
    std::vector<Hero*> in_reach;

    for (Site& site : world_.sites) {
        if (!site.alive) continue;
        const int64_t reach = world_.reach(site);
        attackers.clear();
        in_reach.clear();
        for (Hero& hero : world_.heroes) {
            if (hero.state == HeroState::dead || !within(hero.pos, site.pos, reach)) continue;
            in_reach.push_back(&hero);
            if (hero.state == HeroState::fighting && hero.target == site.id) attackers.push_back(&hero);
        }
        // Any living hero in reach counts, attacking or not, so a mere bystander stops the beast's
        // healing and the siege below.
        site.engaged = !in_reach.empty();

        if (in_reach.empty()) {
            if (site.kind == SiteKind::beast) {
                if (world_.tick % BeastRegenTicks == 0)
                    site.hp = std::min(site.hp + site.max_hp * r.beast_regen_pct / 100, site.max_hp);
                if (!site.awake) continue;
            } else if (site.kind != SiteKind::group) {
                continue;
            }
            if (!within(site.pos, k.palace, r.reach)) continue;

            // Unopposed at the palace: a siege.
            k.palace_hp -= site.kind == SiteKind::beast ? site.attack * r.beast_siege_factor : site.attack;
            if (site.kind == SiteKind::group) {
                // Capped by the treasury so a raid cannot overdraw it; gold in escrow for bounties
                // is not touched. What is stolen becomes loot for those who kill the group.
                const int64_t stolen = std::min<int64_t>(int64_t{site.attack} * r.raid_theft_pct / 100, k.treasury);
                k.treasury -= stolen;
                site.loot += stolen;
            }
            const int32_t hp = std::max(0, k.palace_hp);
            // With a maximum of 400, 399 left gives 3 and 299 gives 2. The alarm starts at 4 and
            // only drops here, so repeated hits within one quarter log a single line.
            const int32_t quarter = hp * 4 / k.palace_max_hp;
            if (quarter < palace_alarm_) {
                palace_alarm_ = quarter;
                log("The palace is under attack by " + site.name + "! (hp " + std::to_string(hp) + "/" +
                    std::to_string(k.palace_max_hp) + ")");
            }
            continue;
        }

        // add_damage leaves statuses alone, so one lookup serves the whole fight. A blow counts in
        // full toward each of these bounties the hero is signed on to.
        const std::vector<int32_t> bounties = world_.board.open_on(site.id);
        for (Hero* hero : attackers) {
            if (site.hp <= 0) break;
            // Only the hit points left count, for the hero and for every bounty.
            const int32_t blow = std::min(hero_power(*hero, r), site.hp);
            site.hp -= blow;
            hero->damage += blow;
            for (int32_t b : bounties) world_.board.add_damage(b, hero->id, blow);
            if (site.hp <= 0) {
                ++hero->kills;
                // Every attacker shares, even one whose turn never came because the site fell
                // first.
                share_loot(site, attackers, *hero);
            }
        }

        // A site brought to zero above does not strike back.
        if (site.hp > 0 && site.attack > 0) {
            if (site.area_attack) {
                for (Hero* hero : in_reach) hero->hp -= site.attack;
            } else {
                // Bystanders in reach can be struck too.
                in_reach[rng_.next() % in_reach.size()]->hp -= site.attack;
            }
        }
    }
}

void Game::share_loot(Site& site, const std::vector<Hero*>& attackers, Hero& killer) {
    if (site.loot <= 0 || attackers.empty()) return;
    const int64_t loot = site.loot;
    site.loot = 0;
    const auto n = static_cast<int64_t>(attackers.size());
    std::string names;
    for (Hero* hero : attackers) {
        // 10 gold among 3 gives 3 each and 4 to the killer, so no coin is lost.
        const int64_t share = loot / n + (hero == &killer ? loot % n : 0);
        hero->gold += share;
        hero->loot_gold += share;
        if (!names.empty()) names += ", ";
        names += hero->name;
    }
    log(names + (n > 1 ? " share " : " takes ") + std::to_string(loot) + " gold of loot from " +
        (site.kind == SiteKind::lair ? "the " : "") + site.name + ".");
}

void Game::resolve_deaths() {
    const Rules& r = world_.rules;
    const int64_t now = world_.tick;
    Kingdom& k = world_.kingdom;

    for (Hero& hero : world_.heroes) {
        if (hero.state == HeroState::dead || hero.hp > 0) continue;
        hero.hp = 0;
        if (hero.bounty != 0) {
            // Needs hero.bounty, so it comes before the reset. The damage stays on the board, and
            // a fallen hero is still paid if the bounty completes.
            world_.board.leave(hero.bounty, hero.id);
            hero.bounty = 0;
        }
        hero.target = 0;
        hero.state = HeroState::dead;
        hero.state_since = now;
        hero.respawn_at = now + int64_t{r.respawn_seconds} * TicksPerSecond;
        // Rounds down: at 10 percent, 55 gold loses 5 and 9 gold loses none. Bounties resolved in
        // the loop below are paid after this cut and so escape it.
        const int64_t lost = hero.gold * r.death_loss_pct / 100;
        hero.gold -= lost;
        ++hero.deaths;
        k.morale = std::clamp(k.morale + r.morale_per_death, 0, 100);
        log(hero.name + " has fallen" + (lost >= 1 ? " and lost " + std::to_string(lost) + " gold" : std::string()) + ".");
    }

    for (size_t i = 0; i < world_.sites.size(); ++i) {
        Site& site = world_.sites[i];
        if (!site.alive || site.hp > 0) continue;
        site.alive = false;
        site.engaged = false;
        if (site.kind == SiteKind::lair) {
            log("The " + site.name + " is cleared!");
            // Its guards lose their post and roam instead.
            for (Site& g : world_.sites) {
                // Guards are tied to their lair by home position, not by id.
                if (g.alive && g.kind == SiteKind::group && g.role == GroupRole::guard && g.home == site.pos) {
                    g.role = GroupRole::prowler;
                    g.name = "Prowler from the " + site.name;
                }
            }
        } else {
            log(capitalize(site.name) + " slain!");
        }
        // open_on returns its own list of ids, so resolve can change statuses during the loop.
        // resolve removes nothing, so find still has the bounty afterwards.
        for (int32_t id : world_.board.open_on(site.id)) {
            const std::vector<Payout> payouts = world_.board.resolve(id);
            settle_bounty(payouts, *world_.board.find(id), "completed");
        }
    }
}

}  // namespace vh
