// Encoding and decoding a mid-game snapshot: 12 heroes, 60 sites, 15 bounties
// with 2 participants each, about 10 kB on the wire.
#include <benchmark/benchmark.h>

#include <string>

#include "net/snapshot.h"

namespace {

// Every field comes from fixed numbers and loop indices, so the encoding and decoding benchmarks
// work on the same content in every run.
vh::net::Snapshot mid_game() {
    vh::net::Snapshot s;
    s.tick = 36000;
    s.kingdom.id = 1;
    s.kingdom.treasury = 1234;
    for (int i = 1; i <= 12; ++i) {
        vh::Hero h;
        h.id = i;
        h.kingdom = 1;
        h.name = "Hero Number " + std::to_string(i);
        h.pos = {i * 1000, -i * 700};
        h.hp = 100;
        h.max_hp = 125;
        h.gold = 40 * i;
        // The remainder keeps the cast value within 0 to 10: hero 10 gets 10, hero 11 wraps to 0
        // and hero 12 gets 1.
        h.state = static_cast<vh::HeroState>(i % 11);
        s.heroes.push_back(h);
    }
    for (int i = 1; i <= 60; ++i) {
        vh::Site site;
        // Ids run from 101 to 160, so the bounty targets 101 to 115 and the objective 102 below
        // all name sites in this snapshot.
        site.id = 100 + i;
        site.kind = static_cast<vh::SiteKind>(i % 3);
        site.name = i % 3 == 0 ? "Lair of Ash " + std::to_string(i) : "Raiders " + std::to_string(i);
        site.pos = {i * 3000, i * 1700};
        site.hp = site.max_hp = 600;
        // Multiples of 7 are dead: 8 of the 60 sites, from 7 to 56.
        site.alive = i % 7 != 0;
        site.next_spawn = 40000 + i;
        s.sites.push_back(site);
    }
    for (int i = 1; i <= 15; ++i) {
        vh::Bounty b;
        b.id = i;
        b.kingdom = 1;
        b.target = 100 + i;
        b.title = "Slay the raiders " + std::to_string(i);
        b.reward = 150 + i;
        b.participants = {vh::Participant{1, 300, true}, vh::Participant{2, 120, false}};
        s.board.bounties.push_back(b);
    }
    // One past the highest bounty id used above, 15.
    s.board.next_id = 16;
    s.objective = 102;
    return s;
}

// Call it after the timed loop, when the iteration count is final. For example, 10000 bytes in 20
// us per iteration show as 2 ns per byte.
void set_per_byte(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    // Inverted rate: seconds per byte (shown with an SI prefix, "n" for ns).
    state.counters["per_byte"] = benchmark::Counter(static_cast<double>(bytes),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_EncodeSnapshot(benchmark::State& state) {
    const vh::net::Snapshot s = mid_game();
    // Declared outside the loop so that the last packet's size outlives it.
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto packet = vh::net::encode_snapshot(s);
        bytes = packet.size();
        benchmark::DoNotOptimize(packet.data());
    }
    set_per_byte(state, bytes);
}
BENCHMARK(BM_EncodeSnapshot);

void BM_DecodeSnapshot(benchmark::State& state) {
    // Encoded once before the loop, so that only reading is timed.
    const auto packet = vh::net::encode_snapshot(mid_game());
    for (auto _ : state) {
        // Reading moves the reader forward, so each iteration needs a fresh one at the packet's
        // start.
        vh::net::ByteReader r = vh::net::ByteReader::over(packet);
        std::uint8_t id = 0;
        // Takes the leading id byte off first, since decode_snapshot continues from the reader's
        // position.
        r.read_u8(id);
        auto s = vh::net::decode_snapshot(r);
        benchmark::DoNotOptimize(s);
    }
    set_per_byte(state, packet.size());
}
BENCHMARK(BM_DecodeSnapshot);

}  // namespace
