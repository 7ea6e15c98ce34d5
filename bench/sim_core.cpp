// World generation time and ticks per second of a running game.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "game/game.h"

namespace {

constexpr uint64_t Seeds[] = {1, 7, 42, 2024, 0x9E3779B97F4A7C15ull};

void BM_GenerateWorld(benchmark::State& state) {
    const vh::Rules rules;
    size_t i = 0;
    for (auto _ : state) {
        vh::Game game(rules, Seeds[i++ % std::size(Seeds)]);
        benchmark::DoNotOptimize(game.world().sites.data());
    }
}
BENCHMARK(BM_GenerateWorld);

// Steps a game in blocks of one game minute from the start, over several seeds; a new
// game starts whenever one ends or has run its first hour, so the figure covers the opening
// as well as the crowded middle of a game.
void BM_StepGame(benchmark::State& state) {
    const vh::Rules rules;
    constexpr int kBlock = 60 * vh::TicksPerSecond;       // one game minute
    constexpr int64_t kHour = 3600 * vh::TicksPerSecond;  // ticks in a game hour
    size_t seed = 0;
    auto game = std::make_unique<vh::Game>(rules, Seeds[0]);
    int64_t ticks = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) game->step();
        ticks += kBlock;
        if (game->world().outcome != vh::Outcome::running || game->world().tick >= kHour) {
            state.PauseTiming();
            game = std::make_unique<vh::Game>(rules, Seeds[++seed % std::size(Seeds)]);
            state.ResumeTiming();
        }
    }
    state.counters["ticks_per_second"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StepGame)->Unit(benchmark::kMillisecond);

}  // namespace
