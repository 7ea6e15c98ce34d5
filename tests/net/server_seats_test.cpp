// Who may hold the server's slots and seats: peers that never say Hello are dropped,
// one address cannot take them all in any state of its connections, every refusal says
// why, and the seat of a ruler whose connection was lost waits for its token.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "net/client_fixture.h"
#include "support/lossy_proxy.h"

namespace vh::net::test {
namespace {

using Seats = ServerTest;

// ENet's slots: a seat for every hero's player, the ruler's, and room for connections still joining.
size_t slots(const Server& server) { return server.options().peer_limit + 1 + JoiningSlots; }

// Joins as ruler without a token from another address than the ruler's (with no other peer
// there), expects the refusal and waits until the server has let the peer go.
void refused_ruler(ServerTest& t, const std::string& text) {
    TestClient& c = t.join(RulerRole, "Usurper", 0, "127.0.0.3");
    EXPECT_EQ(c.refusal(), text);
    EXPECT_TRUE(t.pump_until([&] { return t.server().session_count() == 0; }));
}

// A peer that connects and says nothing; unlike the fixture's connect() it does not wait
// for the server to take it.
TestClient& connect_only(ServerTest& t, const char* from = nullptr) {
    t.clients_.push_back(std::make_unique<TestClient>(from));
    TestClient& c = *t.clients_.back();
    c.connect(t.server().bound_port());
    return c;
}

// A server that treats each loopback address as a remote one, the way it treats the internet.
ServerOptions without_exemption() {
    ServerOptions options = ServerTest::quiet();
    options.loopback_exempt = false;
    return options;
}

void restart(ServerTest& t, const ServerOptions& options) {
    t.clients_.clear();
    t.server_.reset();
    if (t.console_) std::fclose(t.console_);
    t.console_ = nullptr;
    t.start(options);
}

// Services the server and every peer until `done`, bounded by real time only where ENet's
// own time-out (real time) has to pass.
bool until_enet_lets_go(ServerTest& t, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);  // only a fault takes this long
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        t.round();
    }
    return true;
}

TEST_F(Seats, PeersThatNeverSayHelloAreToldWhyAndDroppedAfterFiveSecondsSoAnHonestPlayerGetsIn) {
    start();  // loopback is exempt from the per-address limits, so one address can fill every slot
    const size_t all = slots(server());
    std::vector<TestClient*> idle;
    for (size_t i = 0; i < all; ++i) idle.push_back(&connect());
    ASSERT_EQ(server().session_count(), all);

    // Every slot is taken: ENet does not answer the next one.
    TestClient& shut_out = connect_only(*this);
    for (int i = 0; i < 100; ++i) round();
    EXPECT_FALSE(shut_out.connected);

    // Just under the limit nobody goes; just past it every idle peer does.
    advance(HelloTimeoutSeconds - 0.1);
    EXPECT_EQ(server().session_count(), all);
    advance(0.2);
    ASSERT_TRUE(pump_until([&] {
        for (TestClient* c : idle)
            if (!c->disconnected) return false;
        return true;
    }));
    for (TestClient* c : idle) EXPECT_EQ(c->refusal(), NoHelloText);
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

TEST_F(Seats, ARefusedPeerLeavesOnceItHasItsRefusalAndOneThatNeverAnswersLikeAnIdleOne) {
    for (bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "takes its refusal, then goes" : "never answers again");
        restart(*this, quiet());
        TestClient& refused = connect();
        if (answers) {
            hello(refused, HeroRole, "Old", 0, 3);
            ASSERT_TRUE(refused.refusal().has_value());
        } else {
            refused.send_hello(3, HeroRole, "Old", 0);
        }
        // It stops answering, as a program that has read its refusal and ended does.
        std::unique_ptr<TestClient> silent = std::move(clients_.back());
        clients_.pop_back();
        for (int i = 0; i < 20; ++i) round();
        // Holding the slot for ENet's own time-out would hold back its address's next player.
        EXPECT_EQ(server().session_count(), answers ? 0u : 1u);
        EXPECT_EQ(server().connection_count(), answers ? 0u : 1u);
        advance(HelloTimeoutSeconds + 0.1);
        EXPECT_EQ(server().session_count(), 0u);
        EXPECT_EQ(server().connection_count(), 0u);
    }
}

// Players past an address's share, one after another, each told why at once, however many
// were refused just before them.
TEST_F(Seats, RefusalsInARowFromOneAddressEachSayWhy) {
    start(without_exemption());
    for (size_t i = 0; i < HeroesPerAddress; ++i)
        ASSERT_TRUE(join(HeroRole, "Kin", 0, "127.0.0.2").welcome().has_value());
    for (size_t i = 0; i < 3 * PendingPerAddress; ++i) {
        SCOPED_TRACE(i);
        clients_.push_back(std::make_unique<TestClient>("127.0.0.2"));
        TestClient& c = *clients_.back();
        c.connect(server().bound_port());
        ASSERT_TRUE(pump_until([&] { return c.connected; }, 500)) << "not even a connection";
        hello(c, HeroRole, "Late");
        EXPECT_EQ(c.refusal(), "too many players from this address; try again when one of them leaves");
        // It ends without a word, as the refused bot does.
        c.vanish();
        clients_.pop_back();
    }
}

// More connections than the server has slots, from one address, that never join.
enum class Flood { half_open, silent };

TEST_F(Seats, OneAddressHoldsAtMostFourUnjoinedConnectionsInAnyStateSoOthersStillJoin) {
    for (Flood flood : {Flood::half_open, Flood::silent}) {
        SCOPED_TRACE(flood == Flood::half_open ? "never finishes the handshake" : "never says Hello");
        restart(*this, without_exemption());
        std::unique_ptr<HalfOpen> half_open;
        if (flood == Flood::half_open) {
            half_open = std::make_unique<HalfOpen>("127.0.0.2", server().bound_port(), slots(server()) + 1);
        } else {
            for (size_t i = 0; i <= slots(server()); ++i) connect_only(*this, "127.0.0.2");
        }
        ASSERT_TRUE(pump_until([&] { return server().connection_count() >= PendingPerAddress; }));
        for (int i = 0; i < 50; ++i) round();
        EXPECT_EQ(server().connection_count(), PendingPerAddress);

        // A player from another address gets in during the flood, and so does a ruler.
        TestClient& ann = join(HeroRole, "Ann", 0, "127.0.0.3");
        EXPECT_TRUE(ann.welcome().has_value());
        EXPECT_TRUE(join(RulerRole, "Queen", 0, "127.0.0.4").welcome().has_value());
        EXPECT_EQ(server().connection_count(), PendingPerAddress + 2);
    }
}

TEST_F(Seats, AStalledHandshakeLosesItsSlotAfterTheTimeAHelloMayTake) {
    start(without_exemption());
    HalfOpen flood("127.0.0.2", server().bound_port(), PendingPerAddress);
    ASSERT_TRUE(pump_until([&] { return server().connection_count() == PendingPerAddress; }));
    advance(HelloTimeoutSeconds - 0.1);
    EXPECT_EQ(server().connection_count(), PendingPerAddress);
    advance(0.2);
    EXPECT_EQ(server().connection_count(), 0u);
}

// No message reaches a peer before its handshake ends, but ENet's own disconnect does: a
// client whose answers are all lost learns at once that it was dropped.
TEST_F(Seats, AClientWhoseHandshakeStalledIsToldItWasDropped) {
    start();
    vh::test::LossyProxy relay(server().bound_port(), {}, 1);
    relay.pass_to_server(1);  // its connect request, then nothing
    clients_.push_back(std::make_unique<TestClient>());
    TestClient& c = *clients_.back();
    c.connect(relay.port());
    ASSERT_TRUE(pump_until([&] { return server().connection_count() == 1 && c.connected; }));
    advance(HelloTimeoutSeconds - 0.1);
    advance(0.2);
    EXPECT_EQ(server().connection_count(), 0u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // only a fault takes this long
    while (!c.disconnected && std::chrono::steady_clock::now() < deadline) round();
    EXPECT_TRUE(c.disconnected);
}

TEST_F(Seats, ARulerAndEightHeroesJoinFromOneAddressAndTheNinthHeroIsToldWhy) {
    for (bool exempt : {false, true}) {
        SCOPED_TRACE(exempt ? "loopback exempt" : "loopback treated as remote");
        ServerOptions options = without_exemption();
        options.loopback_exempt = exempt;
        restart(*this, options);
        std::vector<Welcome> in;
        for (size_t i = 0; i < HeroesPerAddress; ++i) {
            TestClient& c = join(HeroRole, "Kin", 0, "127.0.0.2");
            ASSERT_TRUE(c.welcome().has_value()) << i << ": " << c.refusal().value_or("");
            in.push_back(*c.welcome());
        }
        // The party's ruler comes on top of its heroes.
        TestClient& queen = join(RulerRole, "Queen", 0, "127.0.0.2");
        ASSERT_TRUE(queen.welcome().has_value()) << queen.refusal().value_or("");
        const uint64_t ruler_token = queen.welcome()->token;
        TestClient& ninth = join(HeroRole, "Ninth", 0, "127.0.0.2");
        if (exempt) {
            EXPECT_TRUE(ninth.welcome().has_value());
            continue;
        }
        EXPECT_EQ(ninth.refusal(), "too many players from this address; try again when one of them leaves");
        EXPECT_EQ(console().find("Ninth"), std::string::npos);
        // A player coming back by token takes over its own connection, so it is not one too many.
        TestClient& back = join(HeroRole, "Kin", in.back().token, "127.0.0.2");
        ASSERT_TRUE(back.welcome().has_value()) << back.refusal().value_or("");
        EXPECT_EQ(back.welcome()->hero_id, in.back().hero_id);
        EXPECT_TRUE(join(RulerRole, "Queen", ruler_token, "127.0.0.2").welcome().has_value());
        // Another address is not held back, and once one of the eight leaves the ninth gets in.
        EXPECT_TRUE(join(HeroRole, "Elsewhere", 0, "127.0.0.3").welcome().has_value());
        ASSERT_TRUE(pump_until([&] { return server().session_count() == HeroesPerAddress + 2; }));
        clients_[0]->disconnect();
        ASSERT_TRUE(pump_until([&] { return server().session_count() == HeroesPerAddress + 1; }));
        EXPECT_TRUE(join(HeroRole, "Ninth", 0, "127.0.0.2").welcome().has_value());
    }
}

// Two of eight players behind one address lose their connections without a word (a crash,
// a cable): one is back by token at once, the other's program starts again without one.
TEST_F(Seats, APlayerBackWhileALostConnectionStillCountsForItsAddressIsToldWhenThatGoes) {
    start(without_exemption());
    std::vector<TestClient*> kin;
    std::vector<Welcome> in;
    for (size_t i = 0; i < HeroesPerAddress; ++i) {
        kin.push_back(&join(HeroRole, "Kin " + std::to_string(i), 0, "127.0.0.2"));
        ASSERT_TRUE(kin.back()->welcome().has_value()) << i;
        in.push_back(*kin.back()->welcome());
    }
    kin[3]->vanish();
    kin[4]->vanish();
    // A while later, the others still heard from.
    advance(QuietSeconds);
    const uint64_t received = server().stats().packets_received;
    for (size_t i : {0, 1, 2, 5, 6, 7}) kin[i]->send(encode_input(HeroInput{}));
    deliver(received + 6);

    // Back by token, its own lost connection does not count against it.
    TestClient& back = join(HeroRole, "Kin 4", in[4].token, "127.0.0.2");
    ASSERT_TRUE(back.welcome().has_value()) << back.refusal().value_or("");
    EXPECT_EQ(back.welcome()->hero_id, in[4].hero_id);
    // Without its token it is one too many until ENet gives the lost connection up: last
    // heard 2 s ago, 15.5 s after that at the latest.
    EXPECT_EQ(join(HeroRole, "Kin 3", 0, "127.0.0.2").refusal(),
              std::string(AddressFullText) + " (one that has gone quiet is let go in 14 s)");
    ASSERT_TRUE(until_enet_lets_go(*this, [&] { return server().session_count() == HeroesPerAddress - 1; }));
    TestClient& again = join(HeroRole, "Kin 3", 0, "127.0.0.2");
    EXPECT_TRUE(again.welcome().has_value()) << again.refusal().value_or("");
}

TEST_F(Seats, WhenEverySeatIsTakenANewHeroIsToldWhyWhileTheRulerAndAReturningHeroGetIn) {
    start();
    const size_t seats = server().options().peer_limit;
    std::vector<Welcome> heroes;
    for (size_t i = 0; i < seats; ++i) heroes.push_back(*join(HeroRole, "Kin").welcome());
    EXPECT_EQ(join(HeroRole, "Late").refusal(), "every seat is taken; try again when a player leaves");
    EXPECT_EQ(console().find("Late"), std::string::npos);
    // The ruler's seat is its own.
    EXPECT_TRUE(join(RulerRole, "Queen").welcome().has_value());
    // A hero whose connection is gone and whose seat another took still gets back in.
    clients_[0]->disconnect();
    ASSERT_TRUE(pump_until([&] { return server().session_count() == seats; }));
    EXPECT_TRUE(join(HeroRole, "Taker").welcome().has_value());
    TestClient& back = join(HeroRole, "Kin", heroes[0].token);
    ASSERT_TRUE(back.welcome().has_value());
    EXPECT_EQ(back.welcome()->hero_id, heroes[0].hero_id);
}

TEST_F(Seats, TheSeatOfARulerWhoseConnectionVanishedWaitsForItsToken) {
    start();
    TestClient& queen = join(RulerRole, "Queen");
    const uint64_t token = queen.welcome()->token;
    queen.vanish();
    // Only ENet's time-out tells the server, seconds of real time later.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (server().ruler_connected() && std::chrono::steady_clock::now() < deadline) round();
    ASSERT_FALSE(server().ruler_connected());
    refused_ruler(*this, "the ruler's seat is kept for the ruler who just left; try again in 130 s");
    TestClient& back = join(RulerRole, "Queen", token);
    ASSERT_TRUE(back.welcome().has_value());
    EXPECT_EQ(back.welcome()->token, token);
}

TEST_F(Seats, ADepartedRulersSeatWaitsForItsTokenThroughTheReconnectWindow) {
    start();
    TestClient& queen = join(RulerRole, "Queen");
    const uint64_t token = queen.welcome()->token;
    // A leave without the mark, as older clients send it, reads like a lost connection.
    queen.disconnect();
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

// Sends a Hello and services the server and every peer until the answer comes or `seconds`
// of real time pass: a ruler's seat may wait for word from the ruler sitting in it.
bool answered(ServerTest& t, TestClient& c, uint8_t role, const std::string& name, double seconds = 30) {
    c.send_hello(ProtocolVersion, role, name, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!c.welcome() && !c.refusal()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        t.round();
    }
    return true;
}

// A ruler's program killed without a word: ENet knows nothing of it until its time-out.
TEST_F(Seats, AKilledRulersProgramStartedAgainIsToldWhenAndIsTheRulerOnceItsConnectionIsKnownGone) {
    start();
    TestClient& queen = join(RulerRole, "Queen", 0, "127.0.0.2");
    queen.vanish();
    EXPECT_EQ(join(RulerRole, "Usurper", 0, "127.0.0.3").refusal(), "this game already has a ruler");

    // Started again a second later, without the token it had: it waits for word from the old
    // connection, and hears none, so it is told when the seat is free unless that answers.
    advance(1);
    TestClient& again = connect("127.0.0.2");
    again.send_hello(ProtocolVersion, RulerRole, "Queen", 0);
    for (int i = 0; i < 50; ++i) round();
    EXPECT_FALSE(again.welcome() || again.refusal());
    advance(RulerSeatWaitSeconds - 0.1);
    EXPECT_FALSE(again.welcome() || again.refusal());
    advance(0.1);
    ASSERT_TRUE(pump_until([&] { return again.welcome() || again.refusal(); }));
    // Last heard 4 s ago; ENet gives it up 15.5 s after that at the latest.
    EXPECT_EQ(again.refusal(), "this game already has a ruler, but its connection has gone quiet; try again in 12 s");
    EXPECT_TRUE(server().ruler_connected());

    // Once ENet has given the old connection up, its address is the ruler again at once, with
    // a new token, while the seat is still kept against every other address.
    ASSERT_TRUE(until_enet_lets_go(*this, [&] { return !server().ruler_connected(); }));
    refused_ruler(*this, "the ruler's seat is kept for the ruler who just left; try again in 130 s");
    TestClient& back = join(RulerRole, "Queen", 0, "127.0.0.2");
    ASSERT_TRUE(back.welcome().has_value()) << back.refusal().value_or("");
    EXPECT_TRUE(server().ruler_connected());
    EXPECT_EQ(console(),
              "Queen joined as the ruler.\n"
              "Queen (the ruler) disconnected; the game is paused until a ruler joins.\n"
              "Queen joined as the ruler.\n");
}

// A ruler's program that stops for seconds (a debugger, a swapping machine, a window that
// cannot draw) and goes on: a join from its address meanwhile does not take its seat.
TEST_F(Seats, ARulerWhoseProgramStallsKeepsItsSeatAgainstAJoinFromItsAddress) {
    start();
    TestClient& queen = join(RulerRole, "Queen", 0, "127.0.0.2");
    const uint64_t token = queen.welcome()->token;
    TestClient& twin = connect("127.0.0.2");
    // The stall: the queen's connection is not serviced, for seconds of real time and past
    // the server's wait for word from it.
    const auto stalled = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - stalled < std::chrono::milliseconds(3500)) {
        server().update(1);
        twin.service();
    }
    twin.send_hello(ProtocolVersion, RulerRole, "Twin", 0);
    for (int i = 0; i < 50 && !twin.welcome() && !twin.refusal(); ++i) {
        server().update(1);
        twin.service(1);
    }
    clock_ns_ += seconds_ns(RulerSeatWaitSeconds);
    for (int i = 0; i < 3000 && !twin.welcome() && !twin.refusal(); ++i) {
        server().update(1);
        twin.service(1);
    }
    ASSERT_TRUE(twin.refusal().has_value()) << "seated in the stalled ruler's place";
    EXPECT_TRUE(
        twin.refusal()->starts_with("this game already has a ruler, but its connection has gone quiet; try again in "))
        << *twin.refusal();

    // It goes on, still the ruler: its commands count, and the seat is not kept for a token.
    for (int i = 0; i < 20; ++i) round();
    EXPECT_TRUE(queen.connected);
    EXPECT_FALSE(queen.disconnected);
    EXPECT_TRUE(server().ruler_connected());
    const int64_t treasury = world().kingdom.treasury;
    queen.send(encode_argument(MsgId::Build, 0));
    ASSERT_TRUE(pump_until([&] { return world().kingdom.treasury < treasury; }));
    EXPECT_EQ(console(), "Queen joined as the ruler.\n");
    // Heard from again: a join from its address is told the game has a ruler as soon as it asks.
    TestClient& late = connect("127.0.0.2");
    ASSERT_TRUE(answered(*this, late, RulerRole, "Late"));
    EXPECT_EQ(late.refusal(), "this game already has a ruler");
    EXPECT_TRUE(join(RulerRole, "Queen", token, "127.0.0.2").welcome().has_value());
}

TEST_F(Seats, ARulerStillThereKeepsItsSeatAgainstItsOwnAddress) {
    start();
    TestClient& queen = join(RulerRole, "Queen", 0, "127.0.0.2");
    TestClient& second = connect("127.0.0.2");
    ASSERT_TRUE(answered(*this, second, RulerRole, "Twin"));
    EXPECT_EQ(second.refusal(), "this game already has a ruler");
    for (int i = 0; i < 20; ++i) round();
    EXPECT_TRUE(queen.connected);
    EXPECT_FALSE(queen.disconnected);
    EXPECT_EQ(console(), "Queen joined as the ruler.\n");
}

TEST_F(Seats, TheSeatOfALostRulerIsKeptAgainstOtherAddressesButNotItsOwn) {
    start();
    TestClient& queen = join(RulerRole, "Queen", 0, "127.0.0.2");
    queen.disconnect();  // unmarked: a lost connection
    ASSERT_TRUE(pump_until([&] { return !server().ruler_connected(); }));
    refused_ruler(*this, "the ruler's seat is kept for the ruler who just left; try again in 130 s");
    TestClient& again = join(RulerRole, "Queen", 0, "127.0.0.2");
    ASSERT_TRUE(again.welcome().has_value()) << again.refusal().value_or("");
    EXPECT_TRUE(server().ruler_connected());
}

// The Welcome with the token never reached the player, so nobody can come back with it.
TEST_F(Seats, NoSeatIsKeptForARulerThatNeverHadItsWelcome) {
    start();
    TestClient& queen = connect("127.0.0.2");
    queen.send_hello(ProtocolVersion, RulerRole, "Queen", 0);
    // Seated, while the peer takes in nothing: its Welcome is never acknowledged.
    for (int i = 0; i < 3000 && !server().ruler_connected(); ++i) server().update(1);
    ASSERT_TRUE(server().ruler_connected());
    queen.disconnect();  // unmarked, as a lost connection
    ASSERT_TRUE(pump_until([&] { return server().session_count() == 0; }));
    ASSERT_EQ(console(), "Queen joined as the ruler.\n"
                         "Queen (the ruler) disconnected; the game is paused until a ruler joins.\n");
    TestClient& king = join(RulerRole, "King", 0, "127.0.0.3");
    EXPECT_TRUE(king.welcome().has_value()) << king.refusal().value_or("");
}

using RulerSeat = ClientServerTest;

// The client gives up waiting (a bot's join, a player back to the lobby) just as the
// server seats it: it says it leaves, so the seat is free at once.
TEST_F(RulerSeat, AJoinTheClientGivesUpLeavesNoSeatBehind) {
    start();
    Client& queen = player();
    ASSERT_TRUE(queen.connect("127.0.0.1", server().bound_port(), Role::ruler, "Queen"));
    for (int i = 0; i < 3000 && !server().ruler_connected(); ++i) {
        queen.service(0);
        server().update(1);
    }
    ASSERT_TRUE(server().ruler_connected());
    ASSERT_EQ(queen.state(), ClientState::connecting);  // its Welcome is still on the way
    queen.fail("no answer from the server");
    queen.disconnect();
    ASSERT_TRUE(settle([&] { return !server().ruler_connected(); }));
    TestClient& king = ServerTest::join(RulerRole, "King", 0, "127.0.0.3");
    EXPECT_TRUE(king.welcome().has_value()) << king.refusal().value_or("");
}

TEST_F(RulerSeat, ARulerWhoLeavesOnPurposeFreesTheSeatAtOnce) {
    start();
    Client& queen = join(Role::ruler, "Queen");
    queen.disconnect();  // the game's own client marks its leave
    ASSERT_TRUE(settle([&] { return !server().ruler_connected(); }));
    TestClient& king = ServerTest::join(RulerRole, "King");
    ASSERT_TRUE(king.welcome().has_value()) << king.refusal().value_or("");
    EXPECT_TRUE(server().ruler_connected());
    EXPECT_EQ(console(),
              "Queen joined as the ruler.\n"
              "Queen (the ruler) disconnected; the game is paused until a ruler joins.\n"
              "King joined as the ruler.\n");
}

}  // namespace
}  // namespace vh::net::test
