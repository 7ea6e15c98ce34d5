// Path search through the town, and the cost of a tick with many heroes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "game/game.h"
#include "game/navigation.h"
#include "game/world.h"

namespace {

vh::NavMap full_town() {
    vh::Kingdom k;
    k.guilds = 3;
    return vh::NavMap(vh::town_layout(k));
}

// A fresh search for every call: from west of the smithy to east of the guild
// halls, from the tavern's corner to the town hall's far side, and so on.
void BM_FindPathAcrossTown(benchmark::State& state) {
    const vh::NavMap nav = full_town();
    const vh::Point legs[][2] = {
        {{-20000, 0}, {25000, 0}},
        {{-20000, -18000}, {0, 20000}},
        {{0, 20000}, {0, -22000}},
        {{22000, -14000}, {-20000, 4000}},
    };
    size_t i = 0;
    for (auto _ : state) {
        const auto& leg = legs[i++ % std::size(legs)];
        benchmark::DoNotOptimize(nav.find_path(leg[0], leg[1]));
    }
}
BENCHMARK(BM_FindPathAcrossTown);

// A mover walking across the town through the cache: one search when it sets out
// and one per waypoint reached.
void BM_RoutedWalkAcrossTown(benchmark::State& state) {
    vh::NavMap nav = full_town();
    const vh::Point from{-20000, 0};
    const vh::Point to{25000, 0};
    vh::Point p = from;
    int64_t steps = 0;
    for (auto _ : state) {
        p = nav.step(p, to, 150, 1);
        ++steps;
        if (p == to) p = from;
    }
    state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_RoutedWalkAcrossTown);

// One tick of a game with 10 computer-run heroes and 15 players' heroes walking by
// input; the figure is the time per tick. A new game starts every game hour.
void BM_TickWithManyHeroes(benchmark::State& state) {
    vh::Rules rules;
    rules.start_heroes = 10;
    constexpr int64_t kHour = 3600 * vh::TicksPerSecond;
    constexpr int kPlayers = 15;
    // Eight headings; each player turns every 5 game seconds, so they wander in town.
    static constexpr vh::HeroInput kHeadings[8] = {{1, 0, false},  {1, 1, true},   {0, 1, false}, {-1, 1, true},
                                                   {-1, 0, false}, {-1, -1, true}, {0, -1, false}, {1, -1, true}};
    uint64_t seed = 1;
    std::unique_ptr<vh::Game> game;
    std::vector<int32_t> players;
    auto start = [&] {
        game = std::make_unique<vh::Game>(rules, seed++);
        players.clear();
        for (int i = 0; i < kPlayers; ++i) players.push_back(game->add_player_hero("Player"));
    };
    start();
    for (auto _ : state) {
        const int64_t tick = game->world().tick;
        if (tick % 100 == 0) {
            for (int i = 0; i < kPlayers; ++i) game->set_input(players[i], kHeadings[(tick / 100 + i) % 8]);
        }
        game->step();
        if (game->world().outcome != vh::Outcome::running || game->world().tick >= kHour) {
            state.PauseTiming();
            start();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_TickWithManyHeroes)->Unit(benchmark::kMicrosecond);

}  // namespace
