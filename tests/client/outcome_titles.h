#pragma once
// Who earns the outcome window's titles, as one table for the rule's own test and the
// window's: the most bounty gold and the most kills, the first among equals, and only
// when the kingdom won.

#include <cstdint>
#include <vector>

#include "game/world.h"

namespace vh::client::testing {

inline Hero titled_hero(const char* name, int64_t bounty_gold, int32_t kills) {
    Hero h;
    h.name = name;
    h.bounty_gold = bounty_gold;
    h.kills = kills;
    return h;
}

struct OutcomeTitlesCase {
    Outcome outcome;
    std::vector<Hero> heroes;
    const char* richest;  // nullptr: no titles
    const char* slayer;
};

inline std::vector<OutcomeTitlesCase> outcome_titles_cases() {
    return {
        {Outcome::victory, {titled_hero("A", 10, 1), titled_hero("B", 30, 0), titled_hero("C", 5, 4)}, "B", "C"},
        {Outcome::victory, {titled_hero("Aldric", 10, 5), titled_hero("Brenna", 30, 1)}, "Brenna", "Aldric"},
        {Outcome::victory, {titled_hero("A", 0, 0), titled_hero("B", 0, 0)}, "A", "A"},  // all zero: the first holds both
        {Outcome::victory, {titled_hero("A", 7, 2), titled_hero("B", 9, 2), titled_hero("C", 9, 2)}, "B", "A"},
        {Outcome::victory, {}, nullptr, nullptr},  // nobody to name
        {Outcome::defeat, {titled_hero("Aldric", 10, 5)}, nullptr, nullptr},
        {Outcome::conceded, {titled_hero("Aldric", 10, 5)}, nullptr, nullptr},
    };
}

}  // namespace vh::client::testing
