// The bot's decisions on a huge mirror, as a hostile server could send it: the hero's
// choice of bounty and the scripted ruler's pass, each about linear in the mirror's size.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>

#include "bot/scripted_hero.h"
#include "game/scripted_ruler.h"

namespace {

// Every hero of the mirror on each of a few bounties.
void BM_ChooseBountyWithEveryHeroSignedOn(benchmark::State& state) {
    const auto heroes = static_cast<int32_t>(state.range(0));
    vh::World w;
    for (int32_t id = 1; id <= heroes; ++id) {
        vh::Hero h;
        h.id = id;
        h.hp = h.max_hp = 100;
        w.heroes.push_back(h);
    }
    for (int32_t b = 1; b <= 4; ++b) {
        vh::Site s;
        s.id = b;
        s.hp = 100;
        w.sites.push_back(s);
        vh::Bounty bounty;
        bounty.id = b;
        bounty.target = b;
        bounty.reward = 1000;
        for (int32_t id = heroes; id >= 1; --id) bounty.participants.push_back({id, 0, true});
        w.board.bounties.push_back(bounty);
    }
    const vh::Hero& me = w.heroes.front();
    for (auto _ : state) benchmark::DoNotOptimize(vh::bot::choose_bounty(w, me));
    state.SetComplexityN(heroes);
}
BENCHMARK(BM_ChooseBountyWithEveryHeroSignedOn)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

// Only says the request was sent, like a network client: the mirror never changes.
struct Requests : vh::RulerCommands {
    int64_t posts = 0;
    bool build(int32_t) override { return true; }
    int32_t post_bounty(int32_t, int32_t, int64_t, bool) override {
        ++posts;
        return -1;
    }
    bool cancel_bounty(int32_t) override { return true; }
    void concede() override {}
};

// Lairs and raiding parties without bounties, heroes enough to want a bounty on every lair,
// and a treasury that never falls.
void BM_ScriptedRulerOnEveryLair(benchmark::State& state) {
    const auto lairs = static_cast<int32_t>(state.range(0));
    vh::World w;
    w.kingdom.treasury = std::numeric_limits<int64_t>::max() / 2;
    for (int32_t id = 1; id <= 3 * lairs; ++id) {
        vh::Hero h;
        h.id = id;
        w.heroes.push_back(h);
    }
    for (int32_t i = 0; i < 2 * lairs; ++i) {
        vh::Site s;
        s.id = i + 1;
        s.kind = i < lairs ? vh::SiteKind::lair : vh::SiteKind::group;
        s.role = vh::GroupRole::raiders;
        s.discovered = true;
        s.level = 1 + (i * 7919) % 50;
        w.sites.push_back(s);
    }
    Requests requests;
    for (auto _ : state) {
        vh::ScriptedRuler ruler;
        ruler.update(w, requests);
    }
    state.counters["posts"] = benchmark::Counter(static_cast<double>(requests.posts), benchmark::Counter::kAvgIterations);
    state.SetComplexityN(lairs);
}
BENCHMARK(BM_ScriptedRulerOnEveryLair)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Complexity();

}  // namespace
