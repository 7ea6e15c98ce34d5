// Who may hold the server's seats: peers that never say Hello are dropped, one
// address cannot take them all, and a departed ruler's seat waits for its token.
#include <gtest/gtest.h>

#include "net/server_fixture.h"

namespace vh::net::test {
namespace {

using Seats = ServerTest;

// Joins as ruler without a token (with no other peer there), expects the refusal and
// waits until the server has let the peer go.
void refused_ruler(ServerTest& t, const std::string& text) {
    TestClient& c = t.join(RulerRole, "Usurper");
    EXPECT_EQ(c.refusal(), text);
    EXPECT_TRUE(t.pump_until([&] { return t.server().session_count() == 0; }));
}

// A peer that connects and says nothing; the fixture's connect() waits for its session.
TestClient& connect_only(ServerTest& t) {
    t.clients_.push_back(std::make_unique<TestClient>());
    TestClient& c = *t.clients_.back();
    c.connect(t.server().bound_port());
    return c;
}

TEST_F(Seats, PeersThatNeverSayHelloAreDroppedAfterFiveSecondsSoAnHonestPlayerGetsIn) {
    start();
    const size_t seats = server().options().peer_limit;
    std::vector<TestClient*> idle;
    for (size_t i = 0; i < seats; ++i) idle.push_back(&connect());
    ASSERT_EQ(server().session_count(), seats);

    // Every seat is taken: ENet does not answer the next one.
    TestClient& shut_out = connect_only(*this);
    for (int i = 0; i < 100; ++i) round();
    EXPECT_FALSE(shut_out.connected);

    // Just under the limit nobody goes; just past it every idle peer does.
    advance(HelloTimeoutSeconds - 0.1);
    EXPECT_EQ(server().session_count(), seats);
    advance(0.2);
    ASSERT_TRUE(pump_until([&] {
        for (TestClient* c : idle)
            if (!c->disconnected) return false;
        return true;
    }));
    for (int i = 0; i < 20; ++i) round();
    EXPECT_LE(server().session_count(), 1u);  // the shut-out peer may have got in by now
    EXPECT_EQ(console(), "");

    TestClient& honest = join(HeroRole, "Ann");
    ASSERT_TRUE(honest.welcome().has_value());
    EXPECT_EQ(honest.welcome()->hero_id, 5);

    // A joined player stays however long it is quiet.
    advance(60);
    for (int i = 0; i < 20; ++i) round();
    EXPECT_TRUE(honest.connected);
    EXPECT_FALSE(honest.disconnected);
}

TEST_F(Seats, ARefusedPeerThatIgnoresTheDisconnectIsDroppedLikeAnIdleOne) {
    start();
    TestClient& refused = connect();
    hello(refused, HeroRole, "Old", 0, 3);
    ASSERT_TRUE(refused.refusal().has_value());
    // It stops answering, so ENet alone would keep its seat until its own time-out.
    std::unique_ptr<TestClient> silent = std::move(clients_.back());
    clients_.pop_back();
    for (int i = 0; i < 20; ++i) round();
    ASSERT_EQ(server().session_count(), 1u);
    advance(HelloTimeoutSeconds + 0.1);
    EXPECT_EQ(server().session_count(), 0u);
}

TEST_F(Seats, OneAddressHoldsAtMostFourPeersUnlessItIsLoopbackAndExempt) {
    for (bool exempt : {false, true}) {
        clients_.clear();
        server_.reset();
        ServerOptions options = quiet();
        options.loopback_exempt = exempt;
        start(options);
        for (size_t i = 0; i < PeersPerAddress; ++i) join(HeroRole, "Kin");
        ASSERT_EQ(server().session_count(), PeersPerAddress);

        TestClient& extra = connect_only(*this);
        ASSERT_TRUE(pump_until([&] { return extra.connected || extra.disconnected; }));
        for (int i = 0; i < 50; ++i) round();
        if (exempt) {
            EXPECT_TRUE(extra.connected);
            EXPECT_EQ(server().session_count(), PeersPerAddress + 1);
        } else {
            EXPECT_TRUE(extra.disconnected);
            EXPECT_EQ(server().session_count(), PeersPerAddress);
        }
        // The four already in are not disturbed.
        for (size_t i = 0; i < PeersPerAddress; ++i) EXPECT_TRUE(clients_[i]->connected) << exempt;
    }
}

TEST_F(Seats, ADepartedRulersSeatWaitsForItsTokenThroughTheReconnectWindow) {
    start();
    TestClient& queen = join(RulerRole, "Queen");
    const uint64_t token = queen.welcome()->token;
    queen.disconnect();  // to the server a time-out is the same DISCONNECT event
    ASSERT_TRUE(pump_until([&] { return !server().ruler_connected(); }));

    // Anyone else asking for the seat meanwhile is refused, right up to the window's end,
    // and told why and for how long: no ruler is there to claim the game has one.
    refused_ruler(*this, "the ruler's seat is kept for the ruler who just left; try again in 130 s");
    advance(RulerSeatHoldSeconds - 1.5);
    refused_ruler(*this, "the ruler's seat is kept for the ruler who just left; try again in 2 s");
    advance(1);
    refused_ruler(*this, "the ruler's seat is kept for the ruler who just left; try again in 1 s");
    EXPECT_FALSE(server().ruler_connected());
    EXPECT_TRUE(server().paused());

    // The token holder gets the seat back, with the same token.
    TestClient& back = join(RulerRole, "Queen", token);
    ASSERT_TRUE(back.welcome().has_value());
    EXPECT_EQ(back.welcome()->token, token);
    EXPECT_TRUE(server().ruler_connected());
    EXPECT_EQ(console(),
              "Queen joined as the ruler.\n"
              "Queen (the ruler) disconnected; the game is paused until a ruler joins.\n"
              "Queen rejoined as the ruler.\n");

    // Once the window has passed, the seat is free for anyone, who gets a new token.
    back.disconnect();
    ASSERT_TRUE(pump_until([&] { return !server().ruler_connected(); }));
    advance(RulerSeatHoldSeconds + 1);
    TestClient& king = join(RulerRole, "King");
    ASSERT_TRUE(king.welcome().has_value());
    EXPECT_NE(king.welcome()->token, token);
}

TEST_F(Seats, WithTheScriptedRulerTheGameGoesOnWhileTheSeatWaits) {
    ServerOptions options = quiet();
    options.auto_ruler = true;
    start(options);
    TestClient& queen = join(RulerRole, "Queen");
    const uint64_t token = queen.welcome()->token;
    queen.disconnect();
    ASSERT_TRUE(pump_until([&] { return !server().ruler_connected(); }));
    const int64_t tick = world().tick;
    advance(0.25);
    EXPECT_GT(world().tick, tick);
    refused_ruler(*this, "the ruler's seat is kept for the ruler who just left; try again in 130 s");
    EXPECT_TRUE(join(RulerRole, "Queen", token).welcome().has_value());
}

}  // namespace
}  // namespace vh::net::test
