// Computer-run heroes: hunger, fatigue and boredom, and the meals, beds and
// carousing that meet them.

#include <algorithm>
#include <array>
#include <utility>

#include "game/game.h"

namespace vh {

namespace {

constexpr int32_t NeedMax = 100;
constexpr int64_t CalmSeconds = 3;  // fighting and exploring lose a point of boredom this often

void raise(int32_t& need) { need = std::min(need + 1, NeedMax); }
void lower(int32_t& need) { need = std::max(need - 1, 0); }

}  // namespace

void Game::grow_needs(Hero& hero) {
    if (hero.state == HeroState::dead) return;
    const Rules& r = world_.rules;
    // Offset by the id so that heroes do not all change on the same second.
    const int64_t b = world_.tick / TicksPerSecond + hero.id;
    auto every = [b](int64_t period) { return period > 0 && b % period == 0; };
    const bool hunger_due = every(r.hunger_seconds);
    const bool fatigue_due = every(r.fatigue_seconds);
    const bool boredom_due = every(r.boredom_seconds);

    switch (hero.state) {
        case HeroState::fighting:
            if (hunger_due) raise(hero.hunger);
            if (fatigue_due) {
                raise(hero.fatigue);
                raise(hero.fatigue);
            }
            if (every(CalmSeconds)) lower(hero.boredom);
            break;
        case HeroState::exploring:
            if (hunger_due) raise(hero.hunger);
            if (fatigue_due) raise(hero.fatigue);
            if (every(CalmSeconds)) lower(hero.boredom);
            break;
        case HeroState::eating:
            if (fatigue_due) raise(hero.fatigue);
            if (boredom_due) raise(hero.boredom);
            break;
        case HeroState::sleeping:
            if (hunger_due) raise(hero.hunger);
            if (boredom_due) raise(hero.boredom);
            break;
        case HeroState::carousing:
            if (hunger_due) raise(hero.hunger);
            if (fatigue_due) raise(hero.fatigue);
            break;
        default:
            if (hunger_due) raise(hero.hunger);
            if (fatigue_due) raise(hero.fatigue);
            if (boredom_due) raise(hero.boredom);
            break;
    }
}

bool Game::start_activity(Hero& hero) {
    const Rules& r = world_.rules;
    struct Need {
        int32_t value;
        HeroState activity;
        int64_t price;
        int32_t seconds;
    };
    std::array<Need, 3> needs = {{
        {hero.hunger, HeroState::eating, r.meal_cost, r.meal_seconds},
        {hero.fatigue, HeroState::sleeping, r.sleep_cost, r.sleep_seconds},
        {hero.boredom, HeroState::carousing, r.carouse_cost, r.carouse_seconds},
    }};
    // Highest first; equal values keep the order hunger, fatigue, boredom.
    for (size_t i = 1; i < needs.size(); ++i) {
        for (size_t j = i; j > 0 && needs[j].value > needs[j - 1].value; --j) std::swap(needs[j], needs[j - 1]);
    }

    for (const Need& need : needs) {
        if (need.value < r.need_threshold) return false;
        int64_t price = need.price;
        int64_t seconds = need.seconds;
        bool scraps = false;
        if (hero.gold >= price) {
            hero.gold -= price;
            world_.kingdom.treasury += price;
        } else if (need.activity == HeroState::carousing) {
            continue;  // nobody carouses on credit
        } else {
            // A free meal of scraps or a free bed on the square, for twice as long.
            price = 0;
            seconds *= 2;
            scraps = need.activity == HeroState::eating;
        }
        hero.scraps = scraps;
        hero.busy_until = world_.tick + seconds * TicksPerSecond;
        hero.destination = need_spot(hero, price > 0);
        hero.state = need.activity;
        hero.state_since = world_.tick;
        return true;
    }
    return false;
}

Point Game::need_spot(const Hero& hero, bool at_tavern) {
    // A fixed scatter per hero, so heroes do not stand on each other.
    const uint32_t u = static_cast<uint32_t>(hero.id) * 2654435761u;
    auto s = [u](uint32_t k) -> int64_t { return 2 * int64_t{(u + k) % 1000} - 999; };

    if (at_tavern) {
        for (const Building& b : nav_.buildings) {
            if (b.kind != Building::Kind::tavern) continue;
            const int64_t x = b.centre.x + s(17) * std::max(0, b.half_width - 1500) / 999;
            const int64_t y = b.centre.y + s(91) * std::max(0, b.half_height - 1500) / 999;
            return Point{static_cast<int32_t>(x), static_cast<int32_t>(y)};
        }
    }
    const Point palace = world_.kingdom.palace;
    const int64_t x = palace.x + s(5) * 2500 / 999;
    const int64_t y = palace.y - 4000 + s(23) * 500 / 999;
    return Point{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

}  // namespace vh
