// Complete games under the scripted ruler: ticks per second over whole games, game length
// and outcome per seed, and the cost of a tick late in a game against early in it.

#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdint>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/scripted_ruler.h"

namespace {

constexpr int64_t TickLimit = 400000;
constexpr int64_t BlockTicks = 1000;  // ticks timed together

struct GameRun {
    int64_t ticks = 0;
    vh::Outcome outcome = vh::Outcome::running;
    double early_ns = 0;  // mean time of a tick in the first tenth of the game
    double late_ns = 0;   // ... and in the last tenth
};

GameRun play(uint64_t seed) {
    vh::Game game(vh::Rules{}, seed);
    vh::ScriptedRuler ruler;
    // Processor time, so that other work on a busy machine does not count against a block.
    std::vector<double> blocks;  // ns per tick of each block
    while (game.world().outcome == vh::Outcome::running && game.world().tick < TickLimit) {
        const std::clock_t start = std::clock();
        for (int64_t i = 0; i < BlockTicks && game.world().outcome == vh::Outcome::running; ++i) {
            ruler.update(game.world(), game);
            game.step();
        }
        const double ns = static_cast<double>(std::clock() - start) * 1e9 / CLOCKS_PER_SEC;
        blocks.push_back(ns / BlockTicks);
    }
    GameRun run;
    run.ticks = game.world().tick;
    run.outcome = game.world().outcome;
    const size_t tenth = blocks.size() >= 10 ? blocks.size() / 10 : 1;
    for (size_t i = 0; i < tenth && i < blocks.size(); ++i) {
        run.early_ns += blocks[i] / static_cast<double>(tenth);
        // The last block may be short: leave it out of the late figure when there is another.
        const size_t last = blocks.size() > tenth ? blocks.size() - 2 - i : blocks.size() - 1 - i;
        run.late_ns += blocks[last < blocks.size() ? last : 0] / static_cast<double>(tenth);
    }
    return run;
}

void BM_CompleteGame(benchmark::State& state) {
    const auto seed = static_cast<uint64_t>(state.range(0));
    GameRun run;
    for (auto _ : state) run = play(seed);
    state.counters["ticks_per_second"] =
        benchmark::Counter(static_cast<double>(run.ticks), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["game_ticks"] = static_cast<double>(run.ticks);
    state.counters["early_ns_per_tick"] = run.early_ns;
    state.counters["late_ns_per_tick"] = run.late_ns;
    state.counters["late_over_early"] = run.early_ns > 0 ? run.late_ns / run.early_ns : 0;
    state.SetLabel(std::string(vh::outcome_name(run.outcome)) + " at tick " + std::to_string(run.ticks));
}
BENCHMARK(BM_CompleteGame)->DenseRange(1, 10)->Unit(benchmark::kMillisecond);

// All ten seeds back to back: the figure to hold against the goal of 100000 ticks a second.
void BM_TenCompleteGames(benchmark::State& state) {
    int64_t ticks = 0;
    int victories = 0;
    double early = 0;
    double late = 0;
    for (auto _ : state) {
        for (uint64_t seed = 1; seed <= 10; ++seed) {
            const GameRun run = play(seed);
            ticks += run.ticks;
            victories += run.outcome == vh::Outcome::victory ? 1 : 0;
            early += run.early_ns;
            late += run.late_ns;
        }
    }
    state.counters["late_over_early"] = early > 0 ? late / early : 0;
    state.counters["ticks_per_second"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
    state.counters["victories_per_10"] =
        benchmark::Counter(static_cast<double>(victories), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TenCompleteGames)->Unit(benchmark::kMillisecond);

}  // namespace
