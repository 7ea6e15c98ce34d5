/*
 * Reduces a world to one number, so that a test can tell whether anything moved by comparing two
 * values. world_hash feeds the fields to a fresh WorldHasher; its add overloads turn each value
 * into bytes, and byte folds them one at a time into the running state. The order of the calls is
 * part of the result, so records are hashed in list order and each list is preceded by its length.
 */
#pragma once
// One 64-bit fingerprint of everything a game changes: tick, outcome, kingdom, heroes,
// sites, the bounty board and the chronicle (FNV-1a over every field in declaration order).
// The settings are left out: they never change during a game. Each record's count of
// members stands beside its lines: a member added and not hashed here does not build.

#include <cstdint>
#include <string>
#include <type_traits>

#include "game/field_count.h"
#include "game/world.h"

namespace vh {

class WorldHasher {
public:
    // Takes integers, bools and enums. A floating-point member would fail to compile here instead
    // of losing its fraction unnoticed.
    template <class T>
        requires std::is_integral_v<T> || std::is_enum_v<T>
    void add(T value) {
        // Widening through int64_t keeps the sign, so -1 gives the same eight bytes from a 32-bit
        // field as from a 64-bit one. Shifting sends the low byte first whatever the machine's
        // byte order: 258 goes in as 2, 1 and six zeros.
        auto v = static_cast<uint64_t>(static_cast<int64_t>(value));
        for (int i = 0; i < 8; ++i, v >>= 8) byte(static_cast<uint8_t>(v));
    }
    void add(Point p) {
        add(p.x);
        add(p.y);
    }
    void add(const std::string& s) {
        // The length keeps neighbouring strings apart: "ab" then "c" would otherwise feed the same
        // bytes as "a" then "bc".
        add(s.size());
        for (char c : s) byte(static_cast<uint8_t>(c));
    }
    uint64_t value() const { return h_; }

private:
    // FNV-1a mixes the byte in before it multiplies; swapping the two lines would give a different
    // hash. The product wraps at 64 bits, which is well defined for unsigned values.
    void byte(uint8_t b) {
        h_ ^= b;
        h_ *= 0x100000001b3ull;
    }
    uint64_t h_ = 0xcbf29ce484222325ull;
};

inline uint64_t world_hash(const World& w) {
    // The count of nine includes the settings, which are deliberately not hashed.
    static_assert(FieldCount<World> == 9, "hash the new World member below, then count it here");
    WorldHasher h;
    h.add(w.tick);
    h.add(w.outcome);
    static_assert(FieldCount<Kingdom> == 11, "hash the new Kingdom member below, then count it here");
    const Kingdom& k = w.kingdom;
    for (int64_t v : {int64_t{k.id}, k.treasury, k.escrow, int64_t{k.palace_hp}, int64_t{k.palace_max_hp},
                      int64_t{k.markets}, int64_t{k.smithy_level}, int64_t{k.walls}, int64_t{k.guilds},
                      int64_t{k.morale}})
        h.add(v);
    h.add(k.palace);

    // Traits and HeroInput count as one member each in Hero, so growth inside them would not
    // change the 29; they need counts of their own.
    static_assert(FieldCount<Hero> == 29 && FieldCount<Traits> == 4 && FieldCount<HeroInput> == 3,
                  "hash the new Hero member below, then count it here");
    h.add(w.heroes.size());
    for (const Hero& x : w.heroes) {
        h.add(x.id), h.add(x.kingdom), h.add(x.name);
        h.add(x.traits.greed), h.add(x.traits.nerve), h.add(x.traits.pride), h.add(x.traits.roots);
        h.add(x.player), h.add(x.input.dx), h.add(x.input.dy), h.add(x.input.attack);
        h.add(x.pos), h.add(x.hp), h.add(x.max_hp), h.add(x.base_power), h.add(x.gear), h.add(x.gold);
        h.add(x.state), h.add(x.bounty), h.add(x.target), h.add(x.state_since), h.add(x.respawn_at);
        h.add(x.busy_until), h.add(x.destination), h.add(x.hunger), h.add(x.fatigue), h.add(x.boredom);
        h.add(x.scraps), h.add(x.bounty_gold), h.add(x.loot_gold), h.add(x.kills), h.add(x.deaths);
        h.add(x.bounties), h.add(x.damage);
    }

    static_assert(FieldCount<Site> == 20, "hash the new Site member below, then count it here");
    h.add(w.sites.size());
    for (const Site& s : w.sites) {
        h.add(s.id), h.add(s.kind), h.add(s.name), h.add(s.pos), h.add(s.hp), h.add(s.max_hp);
        h.add(s.attack), h.add(s.level), h.add(s.alive), h.add(s.engaged), h.add(s.awake);
        h.add(s.area_attack), h.add(s.target), h.add(s.loot), h.add(s.home), h.add(s.waypoint);
        h.add(s.role), h.add(s.discovered), h.add(s.next_growth), h.add(s.next_spawn);
    }

    static_assert(FieldCount<BountyBoard> == 2 && FieldCount<Bounty> == 10 && FieldCount<Participant> == 3,
                  "hash the new bounty member below, then count it here");
    h.add(w.board.next_id);
    h.add(w.board.bounties.size());
    for (const Bounty& b : w.board.bounties) {
        h.add(b.id), h.add(b.kingdom), h.add(b.kind), h.add(b.target), h.add(b.title), h.add(b.reward);
        h.add(b.objective), h.add(b.status), h.add(b.posted);
        // Marks where one bounty's participants end, as the lengths of the outer lists do.
        h.add(b.participants.size());
        for (const Participant& p : b.participants) h.add(p.hero), h.add(p.damage), h.add(p.active);
    }

    static_assert(FieldCount<LogEntry> == 2, "hash the new LogEntry member below, then count it here");
    h.add(w.log.size());
    for (const LogEntry& e : w.log) h.add(e.tick), h.add(e.text);
    h.add(w.objective);
    return h.value();
}

}  // namespace vh
