// Players leaving a real server, and the pause that holds the game while no ruler
// is connected (unless the scripted ruler may play).
#include <gtest/gtest.h>

#include "net/server_fixture.h"

namespace vh::net::test {
namespace {

using Departure = ServerTest;

struct LeaveCase {
    const char* what;
    bool auto_ruler;
    uint8_t role;  // 0: connects but never says Hello
    std::string line;
    bool over = false;  // the game has ended before the leave
};

TEST_F(Departure, EachLeaverGetsItsLineAndAPeerThatNeverJoinedNone) {
    const LeaveCase cases[] = {
        {"ruler", false, RulerRole, "Queen (the ruler) disconnected; the game is paused until a ruler joins.\n"},
        {"ruler with the scripted ruler", true, RulerRole,
         "Queen (the ruler) disconnected; the scripted ruler takes over.\n"},
        {"hero", false, HeroRole, "Queen (a hero) disconnected.\n"},
        {"stranger", false, 0, ""},
        // A finished game neither pauses nor passes to the scripted ruler.
        {"ruler of a finished game", false, RulerRole, "Queen (the ruler) disconnected; the game is over.\n", true},
        {"ruler of a finished game with the scripted ruler", true, RulerRole,
         "Queen (the ruler) disconnected; the game is over.\n", true},
    };
    for (const LeaveCase& c : cases) {
        clients_.clear();
        server_.reset();
        ServerOptions options = quiet();
        options.auto_ruler = c.auto_ruler;
        start(options);
        TestClient& leaver = c.role ? join(c.role, "Queen") : connect();
        if (c.over) server().game().concede();
        const std::string before = console();
        leaver.disconnect();
        ASSERT_TRUE(pump_until([&] { return server().session_count() == 0; })) << c.what;
        EXPECT_EQ(console().substr(before.size()), c.line) << c.what;
        EXPECT_FALSE(server().ruler_connected());
        std::fclose(console_);
        console_ = nullptr;
    }
}

TEST_F(Departure, AHeroWhosePlayerLeftStandsStillAndStaysInTheWorld) {
    start();
    TestClient& watcher = join(RulerRole, "Queen");
    TestClient& ann = join(HeroRole, "Ann");
    const int32_t id = ann.welcome()->hero_id;
    ann.send(encode_input({100, 0, true}), false);
    deliver(3);
    ASSERT_EQ(world().find_hero(id)->input.dx, 100);

    ann.disconnect();
    ASSERT_TRUE(pump_until([&] { return server().session_count() == 1; }));
    const HeroInput input = world().find_hero(id)->input;
    EXPECT_EQ(input.dx, 0);
    EXPECT_EQ(input.dy, 0);
    EXPECT_FALSE(input.attack);

    const size_t seen = watcher.snapshots().size();
    advance(0.05);
    ASSERT_TRUE(pump_until([&] { return watcher.snapshots().size() > seen; }));
    const Snapshot last = watcher.snapshots().back();
    ASSERT_EQ(last.heroes.size(), 5u);
    EXPECT_EQ(last.heroes[4].id, id);
    EXPECT_EQ(last.heroes[4].input.dx, 0);

    // Its token still brings the player back to it.
    EXPECT_EQ(join(HeroRole, "Ann", ann.welcome()->token).welcome()->hero_id, id);
}

TEST_F(Departure, WithoutARulerTheGameHoldsStillAndEverySnapshotSaysPaused) {
    start();
    TestClient& ann = join(HeroRole, "Ann");
    EXPECT_TRUE(ann.snapshots().at(0).paused);
    for (int i = 0; i < 8; ++i) advance(0.25);
    EXPECT_EQ(world().tick, 0);
    ASSERT_TRUE(pump_until([&] { return ann.snapshots().size() >= 5; }));
    for (const Snapshot& s : ann.snapshots()) {
        EXPECT_TRUE(s.paused);
        EXPECT_EQ(s.tick, 0);
    }

    // A ruler's join snapshot already says running, and time counts from then on.
    TestClient& queen = join(RulerRole, "Queen");
    EXPECT_FALSE(queen.snapshots().at(0).paused);
    const size_t seen = ann.snapshots().size();
    advance(0.1);
    EXPECT_EQ(world().tick, 2);
    ASSERT_TRUE(pump_until([&] { return ann.snapshots().size() > seen; }));
    EXPECT_FALSE(ann.snapshots().back().paused);

    // When the ruler goes, the game holds again.
    queen.disconnect();
    ASSERT_TRUE(pump_until([&] { return !server().ruler_connected(); }));
    const size_t now_seen = ann.snapshots().size();
    advance(0.25);
    advance(0.25);
    EXPECT_EQ(world().tick, 2);
    ASSERT_TRUE(pump_until([&] { return ann.snapshots().size() > now_seen; }));
    EXPECT_TRUE(ann.snapshots().back().paused);
}

TEST_F(Departure, TheScriptedRulerPlaysOnlyWhileNoRulerIsConnected) {
    // Its first pass posts bounties on known lairs or builds; a human ruler's game has neither.
    ServerOptions options = quiet();
    options.auto_ruler = true;
    start(options);
    TestClient& queen = join(RulerRole, "Queen");
    advance(0.25);
    EXPECT_EQ(world().tick, 5);
    EXPECT_EQ(world().kingdom.markets, 0);
    EXPECT_TRUE(world().board.bounties.empty());

    queen.disconnect();
    ASSERT_TRUE(pump_until([&] { return !server().ruler_connected(); }));
    TestClient& ann = join(HeroRole, "Ann");
    EXPECT_FALSE(ann.snapshots().at(0).paused);
    advance(0.05);
    EXPECT_EQ(world().tick, 6);
    EXPECT_TRUE(world().kingdom.markets == 1 || !world().board.bounties.empty());
}

}  // namespace
}  // namespace vh::net::test
