// Play sessions: the settings each factory applies, their failures, and a hosted
// game with its server thread, joined over loopback and taken down in order.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/local_link.h"
#include "client/net_link.h"
#include "client/play_session.h"
#include "client/server_port.h"
#include "game/game.h"

namespace vh::client {
namespace {

using net::ClientState;

// Each row gives the role, the autopilot and speed options, then what the session should report.
// An unset autopilot leaves the choice to the role: off for role 1, on for role 2. A set value
// wins over that, so row three turns it off for a hero and row four turns it on for a ruler.
TEST(LocalSession, AutopilotSpeedAndRoleFollowTheOptions) {
    struct Case {
        int32_t role;
        std::optional<bool> autopilot;
        int32_t speed;
        bool want_autopilot;
        int32_t want_speed;
        bool has_hero;
    } cases[] = {
        {1, std::nullopt, 1, false, 1, false},  // a ruler plays by hand
        {2, std::nullopt, 1, true, 1, true},    // a hero alone gets the scripted ruler
        {2, false, 4, false, 4, true},
        {1, true, -3, true, 0, false},          // a negative speed pauses
    };
    for (const Case& c : cases) {
        Options o;
        o.autopilot = c.autopilot;
        o.speed = c.speed;
        PlaySession s = make_local_session(c.role, o, "Ada", 7);
        ASSERT_NE(s.link, nullptr);
        EXPECT_EQ(s.role, c.role);
        EXPECT_TRUE(s.link->is_local());
        EXPECT_EQ(s.link->autopilot(), c.want_autopilot) << c.role;
        EXPECT_EQ(s.link->speed(), c.want_speed) << c.role;
        EXPECT_EQ(s.link->my_hero_id() != 0, c.has_hero);
        EXPECT_EQ(s.server, nullptr);
        EXPECT_FALSE(s.server_thread.joinable());
        // No minutes are skipped here, so the world is still at its starting tick, whatever the
        // speed.
        EXPECT_EQ(s.link->world().tick, 0);
    }
}

// The session's world is compared with a Game built directly from the same seed. The largest
// 64-bit value shows that the whole seed gets through: cut to 32 bits it would arrive as
// 4294967295.
TEST(LocalSession, TheSeedMakesTheWorld) {
    PlaySession s = make_local_session(1, Options{}, "", UINT64_MAX);
    Game same(Rules{}, UINT64_MAX);
    Game other(Rules{}, 42);
    // This has to stop the test on a mismatch, because the loop below indexes both site lists by
    // the length of one.
    ASSERT_EQ(s.link->world().sites.size(), same.world().sites.size());
    for (size_t i = 0; i < same.world().sites.size(); ++i) {
        EXPECT_EQ(s.link->world().sites[i].pos.x, same.world().sites[i].pos.x);
        EXPECT_EQ(s.link->world().sites[i].pos.y, same.world().sites[i].pos.y);
    }
    // A different number of sites already settles the question, and the loop is then skipped. It
    // therefore runs only with equal lengths, which keeps both indexes in range.
    bool differs = s.link->world().sites.size() != other.world().sites.size();
    for (size_t i = 0; !differs && i < other.world().sites.size(); ++i)
        differs = s.link->world().sites[i].pos.x != other.world().sites[i].pos.x;
    EXPECT_TRUE(differs);
}

TEST(LocalSession, SkippedMinutesRunBeforeTheFirstFrameWithTheAutopilot) {
    Options o;
    o.skip_minutes = 3;
    PlaySession hero = make_local_session(2, o, "Ada", 42);
    // A minute is 1200 ticks, so three skipped minutes leave the world at tick 3600 before any
    // update of the link. The autopilot option is unset, and role 2 turns it on by default.
    EXPECT_EQ(hero.link->world().tick, 3 * 1200);
    // The scripted ruler has been spending the treasury meanwhile.
    EXPECT_FALSE(hero.link->world().board.bounties.empty());

    // A negative count skips nothing: the tick stays 0 and does not become -6000.
    o.skip_minutes = -5;
    EXPECT_EQ(make_local_session(2, o, "Ada", 42).link->world().tick, 0);
}

TEST(NetSession, AnAddressThatCannotBeReachedGivesNoSession) {
    std::string error;
    // An empty label: no DNS query can carry the name, so it fails without asking a resolver.
    PlaySession s = make_net_session(1, Options{}, "no-such-host..invalid", 29475, "Ada", error);
    // Failure is reported by a null link with the reason in the error string, so a caller must
    // check the link before using it.
    EXPECT_EQ(s.link, nullptr);
    EXPECT_EQ(s.role, 0);
    EXPECT_NE(error, "");
}


// Nothing listens on the port, yet the factory returns a link and no error: it does not wait for
// the join. The settings can thus be checked without a server.
TEST(NetSession, TheAutopilotIsKeptOnlyForTheRuler) {
    const uint16_t port = test::free_server_port();
    for (int32_t role : {1, 2}) {
        Options o;
        o.autopilot = true;
        std::string error;
        PlaySession s = make_net_session(role, o, "127.0.0.1", port, "Ada", error);
        ASSERT_NE(s.link, nullptr) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(s.role, role);
        EXPECT_FALSE(s.link->is_local());
        // Both passes ask for the autopilot; role 1 keeps it and role 2 has it dropped.
        EXPECT_EQ(s.link->autopilot(), role == 1);
        EXPECT_EQ(s.server, nullptr);
        // Nobody answers here: a failed attempt ends the session fast.
        static_cast<NetLink&>(*s.link).client().fail("test over");
    }
    Options o;
    std::string error;
    PlaySession s = make_net_session(1, o, "127.0.0.1", port, "Ada", error);
    // With the option unset, a ruler over the network plays by hand, as in a local game.
    EXPECT_FALSE(s.link->autopilot());
    static_cast<NetLink&>(*s.link).client().fail("test over");
}

TEST(HostedSession, ServerSettingsAreTheDedicatedDefaultsWithoutScriptedRuler) {
    const net::ServerOptions s = hosted_server_options(4567, 99);
    // Comparing with a default-constructed object, not with literals, lets the defaults change
    // without breaking this test.
    const net::ServerOptions defaults;
    EXPECT_EQ(s.port, 4567);
    EXPECT_EQ(s.seed, 99u);
    EXPECT_FALSE(s.auto_ruler);
    EXPECT_FALSE(s.print_log);
    // The rest are the dedicated server's.
    EXPECT_EQ(s.speed, defaults.speed);
    EXPECT_EQ(s.snapshot_rate, defaults.snapshot_rate);
    EXPECT_EQ(s.peer_limit, defaults.peer_limit);
    EXPECT_EQ(s.loopback_exempt, defaults.loopback_exempt);
    EXPECT_EQ(s.rules.start_gold, defaults.rules.start_gold);
}

TEST(HostedSession, APortInUseGivesTheServersReasonAndNothingRuns) {
    net::ServerOptions o;
    // Port 0 makes the system pick a free port, so the number is known only from bound_port() once
    // listen() has succeeded.
    o.port = 0;
    o.print_log = false;
    net::Server holder(o);
    std::string error;
    ASSERT_TRUE(holder.listen(error));
    // The capture begins after the holder is listening, so it contains only what the failed
    // hosting attempt prints. GoogleTest allows one stdout capture at a time, so each must be
    // fetched before the next begins.
    testing::internal::CaptureStdout();
    PlaySession s = make_hosted_session(Options{}, holder.bound_port(), 42, "Queen", error);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.link, nullptr);
    EXPECT_EQ(s.server, nullptr);
    EXPECT_FALSE(s.server_thread.joinable());
    EXPECT_NE(error.find("could not listen on UDP port " + std::to_string(holder.bound_port())), std::string::npos)
        << error;
    EXPECT_EQ(out, "");  // no hosting line
}

// Services a hosted session's link and another client until `done`, within a bounded number of passes.
template <typename Done>
bool drive(PlaySession& s, net::Client* other, Done done) {
    // The condition is tested before each pass, so one that already holds costs nothing, and once
    // more after the last pass to count its effect. The server runs on its own thread; only the
    // clients need driving here.
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        s.link->update(0.005);
        // Without a second client, the session's own client gets the service call instead.
        if (other) other->service(5);
        else static_cast<NetLink&>(*s.link).client().service(5);
    }
    return done();
}

TEST(HostedSession, TheHostRulesItsOwnServerAndLeavesItBeforeItStops) {
    const uint16_t port = test::free_server_port();
    Options o;
    o.autopilot = true;
    std::string error;
    testing::internal::CaptureStdout();
    PlaySession s = make_hosted_session(o, port, 42, "Queen", error);
    ASSERT_NE(s.link, nullptr) << error;
    EXPECT_EQ(s.role, 1);
    ASSERT_NE(s.server, nullptr);
    EXPECT_TRUE(s.server_thread.joinable());
    auto& host = static_cast<NetLink&>(*s.link);
    EXPECT_TRUE(host.autopilot());  // the hosting player is the ruler

    net::Client remote;
    // Set before connecting, so that losing the server later leads to the reconnect attempts
    // counted at the end.
    remote.set_auto_reconnect(true);
    ASSERT_TRUE(remote.connect("127.0.0.1", port, Role::hero, "Ann")) << remote.error();
    ASSERT_TRUE(drive(s, &remote, [&] {
        return host.client().state() == ClientState::joined && host.client().has_snapshot() &&
               remote.state() == ClientState::joined && remote.has_snapshot();
    })) << host.status_text() << " / " << remote.error();
    EXPECT_EQ(host.client().role(), Role::ruler);
    EXPECT_EQ(host.status_text(), "");
    // A ruler is connected, so the game runs.
    ASSERT_TRUE(drive(s, &remote, [&] { return remote.world().tick > 0 && !remote.paused(); }));
    EXPECT_FALSE(host.waiting_for_ruler());

    // The reference `host` points into the link that this call ends, so it must not be used from
    // here on.
    s.clear();
    // Fetched only after clear() has ended the server thread, so the lines printed during shutdown
    // are included.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.link, nullptr);
    EXPECT_EQ(s.server, nullptr);
    EXPECT_FALSE(s.server_thread.joinable());
    // Searching backwards from position 0 can match only at the very start, so this also proves
    // that the hosting line was printed first.
    EXPECT_EQ(out.rfind("Hosting on UDP port " + std::to_string(port) +
                            "; others can join with this computer's address.\n",
                        0),
              0u)
        << out;
    EXPECT_NE(out.find("Queen joined as the ruler.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Ann joined as a hero.\n"), std::string::npos) << out;
    // The host said goodbye while its server still ran.
    EXPECT_NE(out.find("Queen (the ruler) disconnected; the game is paused until a ruler joins.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Ann (a hero) disconnected"), std::string::npos) << out;

    // The other player loses the game and starts reconnecting.
    for (int i = 0; i < 400 && remote.reconnect_attempts() == 0; ++i) remote.service(5);
    EXPECT_GE(remote.reconnect_attempts(), 1);
    EXPECT_NE(connection_status(remote).find("connection lost; reconnecting (attempt "), std::string::npos);
    remote.fail("test over");
}

// The client keeps no token once a session ends; the program does, for its run.
TEST(NetSession, APlayerBackFromTheLobbyToTheSameServerGetsItsHeroBack) {
    const uint16_t port = test::free_server_port();
    std::string error;
    testing::internal::CaptureStdout();
    PlaySession host = make_hosted_session(Options{}, port, 42, "Queen", error);
    ASSERT_NE(host.link, nullptr) << error;
    // Kept outside the loop: the first visit stores the hero's id and the second must get the same
    // one.
    int32_t hero = 0;
    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        PlaySession ann = make_net_session(2, Options{}, "127.0.0.1", port, "Ann", error);
        ASSERT_NE(ann.link, nullptr) << error;
        net::Client& client = static_cast<NetLink&>(*ann.link).client();
        ASSERT_TRUE(drive(host, &client, [&] { return client.state() == ClientState::joined; })) << client.error();
        if (visit == 0) hero = ann.link->my_hero_id();
        EXPECT_EQ(ann.link->my_hero_id(), hero);
        // The reference `client` ends with this session, and the next visit makes a new one.
        ann.clear();  // back to the lobby
    }
    host.clear();
    const std::string out = testing::internal::GetCapturedStdout();
    const size_t joined = out.find("Ann joined as a hero.\n");
    ASSERT_NE(joined, std::string::npos) << out;
    // The search resumes one character past the first match, so it finds only a second plain join.
    // The rejoin line does not match, since "Ann rejoined" does not contain "Ann joined".
    EXPECT_EQ(out.find("Ann joined as a hero.\n", joined + 1), std::string::npos) << out;
    EXPECT_NE(out.find("Ann rejoined as a hero.\n"), std::string::npos) << out;
}

TEST(PlaySessionMoves, ReplacingASessionEndsTheOldOneFirst) {
    const uint16_t port = test::free_server_port();
    std::string error;
    testing::internal::CaptureStdout();
    PlaySession s = make_hosted_session(Options{}, port, 42, "Queen", error);
    ASSERT_NE(s.server, nullptr) << error;
    // The old server is gone before the replacement is taken over, so its port is free again.
    s = PlaySession{};
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.role, 0);
    EXPECT_EQ(s.link, nullptr);
    EXPECT_FALSE(s.server_thread.joinable());
    testing::internal::CaptureStdout();
    // Hosting on the same port again works only if the old server has released it; otherwise it
    // would fail as in the port-in-use test.
    s = make_hosted_session(Options{}, port, 42, "Queen", error);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(s.server, nullptr) << error;

    // Moving takes over the server together with its running thread. Nothing calls clear()
    // afterwards, so destroying `moved` has to end that thread: a std::thread destroyed while
    // joinable terminates the program.
    PlaySession moved(std::move(s));
    EXPECT_NE(moved.server, nullptr);
    EXPECT_TRUE(moved.server_thread.joinable());
    EXPECT_EQ(moved.role, 1);
}

}  // namespace
}  // namespace vh::client
