#pragma once
// A hero's strength in a fight: the damage of one blow (combat) and the unit of
// every fight assessment (decisions, bot).

#include <algorithm>
#include <cstdint>

#include "game/rules.h"
#include "game/world.h"

namespace vh {

// max(1, (gear x gear_power + base power) x m / 100), where m loses 25 for hunger
// and 25 for fatigue above the weary threshold, truncating. Worked in 64 bits and
// capped at the 32-bit maximum: the bot judges heroes and settings from a server's
// messages, which may hold any values; for every value a game can reach this is
// the plain 32-bit result.
inline int32_t hero_power(const Hero& hero, const Rules& rules) {
    int64_t m = 100;
    if (hero.hunger > rules.weary_threshold) m -= 25;
    if (hero.fatigue > rules.weary_threshold) m -= 25;
    // Beyond +-2^34 the strength is capped at either end anyway (m is at least 50).
    constexpr int64_t cap = int64_t{1} << 34;
    const int64_t strength = std::clamp<int64_t>(int64_t{hero.gear} * rules.gear_power + hero.base_power, -cap, cap);
    return static_cast<int32_t>(std::clamp<int64_t>(strength * m / 100, 1, INT32_MAX));
}

// The damage a hero is prepared to take in a fight:
// max_hp x ((morale - 50) / 5 + nerve / 2 + 40) / 100.
inline int64_t hero_toughness(const Hero& hero, int32_t morale) {
    const int32_t bracket = (morale - 50) / 5 + hero.traits.nerve / 2 + 40;
    return int64_t{hero.max_hp} * bracket / 100;
}

// Can a party striking `power` a second with `heads` heroes beat a foe of `hp` and
// `attack` without this hero taking more than `toughness`? All 64-bit, truncating.
inline bool survives_fight(int64_t toughness, int64_t hp, int64_t attack, bool area_attack, int32_t power,
                           int32_t heads) {
    if (power < 1 || heads < 1) return false;
    if (!area_attack) {
        const int64_t seconds = (hp - 1 + power) / power;  // rounded up
        return seconds * attack / heads <= toughness;
    }
    if (attack <= 0) return true;
    // An area attack strikes everyone in reach: the party must kill the foe
    // within twice the time this hero can stand.
    return toughness / attack * power * 2 >= hp;
}

}  // namespace vh
