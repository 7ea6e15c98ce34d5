// A smoothing client against a real server on loopback, serviced at frame rates from
// above the snapshot rate to well below it, while its hero walks: the shown position
// follows the hero steadily, a little behind, never standing still and never leaping.
// Server and client run on one clock the test moves a millisecond at a time; a pass
// takes every snapshot the server has sent by then.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "net/client_fixture.h"

namespace vh::net::test {
namespace {

constexpr int64_t MsNs = 1'000'000;
constexpr int32_t WalkSeconds = 4;
constexpr int64_t ServerStepMs = 5;
constexpr double SnapshotSeconds = 0.05;

struct Walk {
    int64_t largest_lag = 0;   // shown to true position at a pass, in mt
    int64_t largest_step = 0;  // shown position from one pass to the next
    double longest_still = 0;  // seconds the shown position stood once the hero set off
    int64_t walked = 0;        // the hero's true way, start to end
    int moving_passes_without_snapshot = 0;
    int passes_without_snapshot = 0;
};

class ClientSmoothingAtRate : public ClientServerTest, public ::testing::WithParamInterface<int> {
public:
    // Walks the client's hero east for WalkSeconds, the client serviced `rate` times a
    // second, and measures what the client shows against the server's world.
    Walk walk(int rate) {
        ServerOptions options = quiet();
        options.auto_ruler = true;  // the game runs without a ruler
        start(options);
        Client& c = player();
        c.set_smoothing(true);
        join(c, Role::hero, "Walker");
        const int32_t id = c.hero_id();
        const HeroInput east{1000, 0, false};
        c.set_input(east);
        EXPECT_TRUE(settle([&] { return world().find_hero(id)->input.dx == east.dx; }));

        Walk w;
        const Point start_pos = world().find_hero(id)->pos;
        Point shown = c.world().find_hero(id)->pos;
        int64_t still_since = 0;
        int64_t sent_tick = world().tick;
        uint64_t broadcasts = server().stats().snapshot_broadcasts;
        int64_t next_pass = 0;
        int pass = 0;
        for (int64_t ms = 1; ms <= WalkSeconds * 1000; ++ms) {
            clock_ns_ += MsNs;
            client_ns_ += MsNs;
            const bool passing = ms >= next_pass;
            // The server steps every ServerStepMs, as its own loop would, and to each pass.
            // That keeps the real time between passes short: a reliable message left
            // unacknowledged for ENet's resend floor would hold this client's snapshots back.
            if (ms % ServerStepMs != 0 && !passing) continue;
            server().update(0);
            if (server().stats().snapshot_broadcasts != broadcasts) {
                broadcasts = server().stats().snapshot_broadcasts;
                sent_tick = world().tick;
            }
            if (!passing) continue;
            next_pass = (++pass * 1000 + rate - 1) / rate;

            // One pass at this instant: the view offers its input, and whatever the server
            // has sent by now is taken (the clock stands while the packets land).
            const int64_t applied_before = c.world().tick;
            c.set_input(east);
            if (!settle([&] { return c.world().tick >= sent_tick; })) {
                ADD_FAILURE() << "the snapshot of tick " << sent_tick << " never came";
                break;
            }
            c.service(0);
            const bool snapshot = c.world().tick != applied_before;

            const Point now_shown = c.world().find_hero(id)->pos;
            const Point truth = world().find_hero(id)->pos;
            w.largest_lag = std::max<int64_t>(w.largest_lag, distance(now_shown, truth));
            w.largest_step = std::max<int64_t>(w.largest_step, distance(now_shown, shown));
            if (!snapshot) {
                w.passes_without_snapshot++;
                if (now_shown != shown) w.moving_passes_without_snapshot++;
            }
            if (now_shown != shown || truth == start_pos) still_since = ms;
            w.longest_still = std::max(w.longest_still, static_cast<double>(ms - still_since) / 1000);
            shown = now_shown;
        }
        w.walked = distance(start_pos, world().find_hero(id)->pos);
        RecordProperty("largest_lag_mt", std::to_string(w.largest_lag));
        RecordProperty("largest_step_mt", std::to_string(w.largest_step));
        RecordProperty("longest_still_ms", std::to_string(static_cast<int>(w.longest_still * 1000)));
        return w;
    }
};

TEST_P(ClientSmoothingAtRate, AWalkingHeroIsShownCloseBehindAndMovingEveryFrame) {
    const int rate = GetParam();
    const Walk w = walk(rate);
    const double pass = 1.0 / rate;
    const double speed = world().rules.hero_speed * 20.0;  // mt a second
    const int64_t tick_way = world().rules.hero_speed;
    // The hero walks freely, so every bound below is about smoothing alone.
    ASSERT_GE(w.walked, static_cast<int64_t>(0.9 * speed * WalkSeconds)) << "the hero was held up";

    // The display trails the server by at most a pass and a snapshot interval; a tick's way
    // covers the rounding.
    const auto lag_bound = static_cast<int64_t>(speed * (pass + SnapshotSeconds)) + tick_way;
    EXPECT_LE(w.largest_lag, lag_bound) << rate << " passes a second";
    // No frame shows more way than the hero walks in a pass or a snapshot interval.
    const auto step_bound = static_cast<int64_t>(speed * std::max(pass, SnapshotSeconds)) + tick_way;
    EXPECT_LE(w.largest_step, step_bound) << rate << " passes a second";
    // It never stands for long, and moves between snapshots as well.
    EXPECT_LE(w.longest_still, 2 * std::max(pass, SnapshotSeconds)) << rate << " passes a second";
    if (w.passes_without_snapshot > 4) {
        EXPECT_GE(w.moving_passes_without_snapshot, w.passes_without_snapshot / 2) << rate << " passes a second";
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ClientSmoothingAtRate, ::testing::Values(120, 60, 30, 20, 15, 10, 5, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "PerSecond";
                         });

}  // namespace
}  // namespace vh::net::test
