// Read-only queries of the world shared by the simulation, the network mirror and the views.

#include "game/world.h"

#include <algorithm>
#include <cstdint>

namespace vh {

const char* hero_state_name(HeroState state) {
    static constexpr const char* names[] = {"idle",      "waiting",  "travelling", "fighting",
                                            "returning", "resting",  "exploring",  "eating",
                                            "sleeping",  "carousing", "dead"};
    const auto i = static_cast<int32_t>(state);
    // The bound must match the number of names, as the state may hold any 32-bit value.
    return i >= 0 && i < 11 ? names[i] : "?";
}

const char* outcome_name(Outcome outcome) {
    static constexpr const char* names[] = {"running", "victory", "defeat", "conceded"};
    const auto i = static_cast<int32_t>(outcome);
    return i >= 0 && i < 4 ? names[i] : "?";
}

// Scans in list order and returns the first match, or null if no hero has the id. The pointer
// refers into the vector, so adding heroes may invalidate it.
const Hero* World::find_hero(int32_t id) const {
    for (const Hero& h : heroes)
        if (h.id == id) return &h;
    return nullptr;
}

Hero* World::find_hero(int32_t id) {
    // Casting const away is sound here because this overload runs only on a non-const World.
    return const_cast<Hero*>(static_cast<const World*>(this)->find_hero(id));
}

const Site* World::find_site(int32_t id) const {
    for (const Site& s : sites)
        if (s.id == id) return &s;
    return nullptr;
}

// Removing or adding sites can invalidate the returned pointer; keep the id if it must outlast
// such a change.
Site* World::find_site(int32_t id) {
    return const_cast<Site*>(static_cast<const World*>(this)->find_site(id));
}

namespace {

// The queries also run on a network mirror, whose counters and settings may hold any
// value: products saturate instead of overflowing. Sane values give the exact product.
int64_t saturating_product(int64_t a, int64_t b) {
    // Also keeps the division below from dividing by zero.
    if (a == 0 || b == 0) return 0;
    const bool negative = (a < 0) != (b < 0);
    // Negating in unsigned arithmetic gives the right magnitude even for INT64_MIN, whose positive
    // counterpart does not fit in int64_t.
    const uint64_t ua = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
    const uint64_t ub = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
    // The negative side reaches one further: 2^63 against 2^63 - 1.
    const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(INT64_MAX);
    // Dividing the limit tests for overflow before multiplying, so the product below fits in 64
    // bits.
    if (ua > limit / ub) return negative ? INT64_MIN : INT64_MAX;
    const uint64_t product = ua * ub;
    return negative ? static_cast<int64_t>(0 - product) : static_cast<int64_t>(product);
}

}  // namespace

// Zero means not for sale, both at the limit and for an unknown kind, so callers must check for a
// positive cost before building. A level 1 smithy at default rules costs 2 * 200 = 400; at level 4
// the answer is 0.
int64_t World::build_cost(int32_t kind) const {
    switch (kind) {
    case static_cast<int32_t>(BuildingKind::market):
        return kingdom.markets < rules.max_markets ? rules.market_cost : 0;
    case static_cast<int32_t>(BuildingKind::smithy):
        return kingdom.smithy_level < rules.max_smithy_level
                   ? saturating_product(int64_t{kingdom.smithy_level} + 1, rules.smithy_cost)
                   : 0;
    case static_cast<int32_t>(BuildingKind::walls):
        return kingdom.walls < rules.max_walls ? rules.walls_cost : 0;
    case static_cast<int32_t>(BuildingKind::guild):
        return kingdom.guilds < rules.max_guilds ? rules.guild_cost : 0;
    default:
        return 0;
    }
}

// The gear purchase relies on this check before it deducts gold. Being exactly on the town radius
// or holding exactly the price is enough.
bool World::can_buy_gear(const Hero& hero) const {
    return hero.state != HeroState::dead && distance(hero.pos, kingdom.palace) <= rules.town_radius &&
           hero.gear < int64_t{kingdom.smithy_level} * rules.gear_per_smithy && hero.gold >= gear_price(hero);
}

// Priced by the level being bought: at default rules gear 0 pays 80 and gear 3 pays 320. Widening
// before adding 1 avoids overflow at the largest gear value.
int64_t World::gear_price(const Hero& hero) const {
    return saturating_product(int64_t{hero.gear} + 1, rules.gear_price);
}

bool World::in_town(Point p) const { return distance(p, kingdom.palace) <= rules.town_radius; }

// Lairs and the beast never get less than the general reach. At default rules that gives 3000 for
// a lair, 5000 for a beast and 1500 for a group or an unknown kind.
int32_t World::reach(const Site& site) const {
    switch (site.kind) {
    case SiteKind::lair: return std::max(rules.reach, rules.lair_reach);
    case SiteKind::beast: return std::max(rules.reach, rules.beast_reach);
    default: return rules.reach;
    }
}

}  // namespace vh
