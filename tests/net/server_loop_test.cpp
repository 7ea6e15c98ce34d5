// The server's update loop on a clock the test moves: ticks owed and run, the clamp
// after a stall, the cap per update, the snapshot timer, the chronicle's delivery
// to every peer and the console, and stopping.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "net/server_fixture.h"

namespace vh::net::test {
namespace {

using Loop = ServerTest;

ServerOptions scripted(double speed = 1.0) {
    ServerOptions options = ServerTest::quiet();
    options.auto_ruler = true;
    options.speed = speed;
    return options;
}

// A kingdom with nothing in it but the sleeping beast: steps cost next to nothing,
// so the tests can run the full 100000 ticks of one update.
ServerOptions empty_kingdom(double speed) {
    ServerOptions options = scripted(speed);
    options.rules.start_heroes = 0;
    options.rules.start_lairs = 0;
    options.rules.max_lairs = 0;
    options.rules.beast_wake_seconds = 1000000;
    return options;
}

struct PaceCase {
    double speed;
    double step;  // seconds per update
    std::vector<int64_t> ticks;  // the tick after each update
};

TEST_F(Loop, TicksFollowRealTimeTimesSpeedAndCarryTheirRemainder) {
    const PaceCase cases[] = {
        {1.0, 0.05, {1, 2, 3}},
        {1.0, 0.035, {0, 1, 2, 2, 3}},  // 0.7 ticks per update
        {4.0, 0.05, {4, 8}},
        {0.5, 0.05, {0, 1, 1, 2}},
        {0.0, 0.25, {0, 0}},
        // After a stall at most 0.25 s counts, and the rest is never made up.
        {1.0, 2.0, {5, 10}},
        {2.0, 60.0, {10, 20}},
    };
    for (const PaceCase& c : cases) {
        server_.reset();
        start(scripted(c.speed));
        for (size_t i = 0; i < c.ticks.size(); ++i) {
            advance(c.step);
            EXPECT_EQ(world().tick, c.ticks[i]) << "speed " << c.speed << " step " << c.step << " update " << i;
        }
    }
}

TEST_F(Loop, SpeedsThatWouldStallTheLoopAreMadeSafe) {
    const struct {
        double asked;
        double used;
        int64_t ticks_after_50ms;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 1.0, 1},
        {-3.0, 0.0, 0},
        {-std::numeric_limits<double>::infinity(), 0.0, 0},
        {std::numeric_limits<double>::infinity(), MaxSpeed, 100000},
    };
    for (const auto& c : cases) {
        server_.reset();
        start(empty_kingdom(c.asked));
        EXPECT_EQ(server().options().speed, c.used);
        advance(0.05);
        EXPECT_EQ(world().tick, c.ticks_after_50ms) << c.asked;
    }
}

TEST_F(Loop, OneUpdateRunsAtMost100000TicksAndOwesTheRest) {
    start(empty_kingdom(MaxSpeed));
    advance(0.25);  // 5 million ticks owed
    EXPECT_EQ(world().tick, 100000);
    advance(0.0);
    EXPECT_EQ(world().tick, 200000);
    // No more than one update's work is carried: the debt never grows past what could be run.
    advance(0.0);
    EXPECT_EQ(world().tick, 200000);
}

TEST_F(Loop, AFiniteSpeedTooFastForTheTickCountIsKeptAndStillCapped) {
    // 0.25 s at this speed owes more ticks than a double holds: the debt becomes infinite.
    start(empty_kingdom(1e308));
    EXPECT_EQ(server().options().speed, 1e308);
    advance(0.25);
    EXPECT_EQ(world().tick, 100000);
    advance(0.0);
    EXPECT_EQ(world().tick, 200000);
    server().game().concede();
    advance(0.25);
    EXPECT_EQ(world().tick, 200000);
}

TEST_F(Loop, NoTickRunsOnceTheGameIsOver) {
    start(scripted());
    advance(0.25);
    server().game().concede();
    const int64_t tick = world().tick;
    advance(0.25);
    advance(0.25);
    EXPECT_EQ(world().tick, tick);
}

struct TimerCase {
    double step;
    int updates;
    uint64_t min_broadcasts;
    uint64_t max_broadcasts;
};

TEST_F(Loop, SnapshotsLeaveAtTheirRateWhateverTheSpeedAndTheRemainderIsDropped) {
    const TimerCase cases[] = {
        {0.002, 1000, 38, 40},  // every 50 to 52 ms
        {0.06, 10, 10, 10},     // carrying the 10 ms would give 12
        {0.3, 4, 4, 4},         // a stall sends one snapshot
        {0.01, 4, 0, 0},
    };
    for (double speed : {1.0, 4.0}) {
        for (const TimerCase& c : cases) {
            clients_.clear();
            server_.reset();
            start(scripted(speed));
            join(HeroRole, "Ann");
            for (int i = 0; i < c.updates; ++i) advance(c.step);
            EXPECT_GE(server().stats().snapshot_broadcasts, c.min_broadcasts) << c.step << " at speed " << speed;
            EXPECT_LE(server().stats().snapshot_broadcasts, c.max_broadcasts) << c.step << " at speed " << speed;
        }
    }
}

TEST_F(Loop, OnlyJoinedPeersGetSnapshotsAndTheTimerRestartsEvenWithNoPeer) {
    start(scripted());
    advance(0.04);
    advance(0.02);  // the timer fires with nobody to send to, and restarts
    EXPECT_EQ(server().stats().snapshot_broadcasts, 0u);

    TestClient& stranger = connect();
    TestClient& ann = join(HeroRole, "Ann");
    const size_t ann_before = ann.received.size();
    advance(0.04);
    EXPECT_EQ(server().stats().snapshot_broadcasts, 0u);
    advance(0.01);
    EXPECT_EQ(server().stats().snapshot_broadcasts, 1u);
    ASSERT_TRUE(pump_until([&] { return ann.received.size() > ann_before; }));
    EXPECT_EQ(ann.received.back().id(), 0x42);
    for (int i = 0; i < 20; ++i) round();
    EXPECT_TRUE(stranger.received.empty());
}

TEST_F(Loop, EveryChronicleLineReachesEachPeerAndTheConsoleExactlyOnce) {
    ServerOptions options = scripted(20.0);
    options.print_log = true;
    start(options);
    TestClient& early = join(HeroRole, "Ann");
    for (int i = 0; i < 10; ++i) advance(0.25);
    TestClient& late = join(HeroRole, "Bo");
    for (int i = 0; i < 10; ++i) advance(0.25);
    ASSERT_GT(world().log.size(), 8u);  // generation, two joins, the scripted ruler's works

    const auto& log = world().log;
    for (TestClient* c : {&early, &late}) {
        ASSERT_TRUE(pump_until([&] {
            size_t n = 0;
            for (const LogMessage& m : c->logs()) n += m.entries.size();
            return n >= log.size();
        }));
        std::vector<LogEntry> got;
        for (const LogMessage& m : c->logs()) {
            EXPECT_EQ(m.first, got.size());  // each message starts where the last ended
            got.insert(got.end(), m.entries.begin(), m.entries.end());
        }
        ASSERT_EQ(got.size(), log.size());
        for (size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(got[i].tick, log[i].tick);
            EXPECT_EQ(got[i].text, log[i].text);
        }
    }

    size_t next = 0;
    // The console has the join lines of the two players between the chronicle lines.
    std::string text = console();
    for (const LogEntry& e : log) {
        const std::string line = chronicle_line(e) + "\n";
        const size_t at = text.find(line, next);
        ASSERT_NE(at, std::string::npos) << line;
        next = at + line.size();
        EXPECT_EQ(text.find(line, next), std::string::npos) << "printed twice: " << line;
    }
}

TEST_F(Loop, NewLinesFollowTheNextSnapshotInOneLogAndNoLogGoesWithoutNewLines) {
    start();  // no ruler: the game holds still, so the only new lines are the ones written here
    TestClient& ann = join(HeroRole, "Ann");
    ASSERT_TRUE(pump_until([&] { return ann.count(MsgId::Snapshot) == 1 && ann.count(MsgId::Log) == 1; }));

    advance(0.05);  // a broadcast with nothing new to tell
    ASSERT_TRUE(pump_until([&] { return ann.count(MsgId::Snapshot) == 2; }));
    for (int i = 0; i < 20; ++i) round();
    EXPECT_EQ(ann.count(MsgId::Log), 1u);

    // Two lines in the same tick.
    const size_t before = world().log.size();
    ASSERT_TRUE(server().game().build(0));
    ASSERT_GT(server().game().post_bounty(0, world().objective, 100, true), 0);
    ASSERT_EQ(world().log.size(), before + 2);
    const size_t received = ann.received.size();
    advance(0.05);
    ASSERT_TRUE(pump_until([&] { return ann.received.size() >= received + 2; }));
    for (int i = 0; i < 20; ++i) round();
    ASSERT_EQ(ann.received.size(), received + 2);
    EXPECT_EQ(ann.received[received].id(), 0x42);
    ASSERT_EQ(ann.received[received + 1].id(), 0x43);
    const LogMessage log = ann.logs().back();
    EXPECT_EQ(log.first, before);
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].text, world().log[before].text);
    EXPECT_EQ(log.entries[1].text, world().log[before + 1].text);
}

TEST(ChronicleLine, StampsGameTimeAsHoursMinutesSeconds) {
    const struct {
        int64_t tick;
        const char* line;
    } cases[] = {
        {0, "[0:00:00] x"},           {19, "[0:00:00] x"},          {620, "[0:00:31] x"},
        {1199, "[0:00:59] x"},        {1200, "[0:01:00] x"},        {71999, "[0:59:59] x"},
        {72000, "[1:00:00] x"},       {72000 * 100 + 1200 * 5 + 140, "[100:05:07] x"},
    };
    for (const auto& c : cases) EXPECT_EQ(chronicle_line(LogEntry{c.tick, "x"}), c.line);
}

TEST_F(Loop, StopDropsEveryPeerAndLeavesTheServerInert) {
    start(scripted());
    TestClient& ann = join(HeroRole, "Ann");
    TestClient& queen = join(RulerRole, "Queen");
    server().stop();
    EXPECT_EQ(server().session_count(), 0u);
    EXPECT_FALSE(server().ruler_connected());
    for (int i = 0; i < 200 && !(ann.disconnected && queen.disconnected); ++i) {
        ann.service(1);
        queen.service(1);
    }
    EXPECT_TRUE(ann.disconnected);
    EXPECT_TRUE(queen.disconnected);

    const int64_t tick = world().tick;
    advance(0.25);
    EXPECT_EQ(world().tick, tick);
    server().stop();  // a second stop is harmless
}

}  // namespace
}  // namespace vh::net::test
