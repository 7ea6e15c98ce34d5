// Losing the server: the client's own reconnect schedule on its clock, the
// connect time-out, refusals that end every attempt, and a server that comes back.
#include <gtest/gtest.h>

#include <enet/enet.h>

#include "net/client_fixture.h"
#include "support/held_port.h"

namespace vh::net::test {
namespace {

constexpr int64_t Second = 1'000'000'000;

class ClientReconnect : public ClientServerTest {
public:
    // A joined client whose server then goes away for good.
    Client& orphan() {
        start();
        port_ = server().bound_port();
        Client& c = join(Role::hero, "Ann", /*auto_reconnect=*/true);
        server().stop();
        EXPECT_TRUE(settle([&] { return c.state() == ClientState::failed; }));
        return c;
    }

    // A new server on the port the first one had.
    void restart() {
        ServerOptions options = quiet();
        options.port = port_;
        server_ = std::make_unique<Server>(options, [this] { return clock_ns_; }, console_);
        std::string error;
        ASSERT_TRUE(server_->listen(error)) << error;
    }

    uint16_t port_ = 0;
};

TEST_F(ClientReconnect, AfterALossAttemptsFollowTheScheduleUpToTwenty) {
    Client& c = orphan();
    EXPECT_EQ(c.error(), "disconnected from the server");
    EXPECT_TRUE(c.can_reconnect());
    EXPECT_EQ(c.reconnect_attempts(), 0);

    // Attempt 1 at the next service, attempt 2 as soon as attempt 1 has failed.
    c.service(0);
    EXPECT_EQ(c.reconnect_attempts(), 1);
    EXPECT_EQ(c.state(), ClientState::connecting);
    EXPECT_EQ(c.error(), "");  // each attempt keeps its own first error
    c.fail("attempt failed");
    c.service(0);
    EXPECT_EQ(c.reconnect_attempts(), 2);
    EXPECT_EQ(c.state(), ClientState::connecting);

    // Every later attempt no sooner than 3 s after the one before began.
    for (int attempt = 3; attempt <= 20; ++attempt) {
        c.fail("attempt failed");
        advance_clients(3 * Second - 1);
        c.service(0);
        EXPECT_EQ(c.reconnect_attempts(), attempt - 1);
        EXPECT_EQ(c.state(), ClientState::failed);
        advance_clients(1);
        c.service(0);
        EXPECT_EQ(c.reconnect_attempts(), attempt);
        EXPECT_EQ(c.state(), ClientState::connecting);
    }
    // The twentieth attempt is still under way; after it fails nothing more starts.
    EXPECT_FALSE(c.can_reconnect());
    c.fail("last attempt failed");
    for (int i = 0; i < 5; ++i) {
        advance_clients(10 * Second);
        c.service(0);
    }
    EXPECT_EQ(c.reconnect_attempts(), 20);
    EXPECT_EQ(c.state(), ClientState::failed);
    EXPECT_EQ(c.error(), "last attempt failed");
}

TEST_F(ClientReconnect, AnAttemptWithoutAnAnswerTimesOutAfterMoreThanFiveSeconds) {
    Client& c = orphan();
    c.service(0);
    ASSERT_EQ(c.state(), ClientState::connecting);
    advance_clients(5 * Second);
    c.service(0);
    EXPECT_EQ(c.state(), ClientState::connecting);
    advance_clients(1);
    c.service(0);
    EXPECT_EQ(c.state(), ClientState::failed);
    EXPECT_EQ(c.error(), "timed out connecting to the server");
    // A time-out is more than 3 s, so attempt 2 starts at the next service.
    c.service(0);
    EXPECT_EQ(c.reconnect_attempts(), 2);
    EXPECT_EQ(c.state(), ClientState::connecting);
}

TEST_F(ClientReconnect, AFirstConnectionThatFailsIsNotRetried) {
    Client& c = player(/*auto_reconnect=*/true);
    const vh::test::HeldPort nobody;
    ASSERT_TRUE(c.connect("127.0.0.1", nobody.port(), Role::hero, "Ann"));
    advance_clients(5 * Second + 1);
    c.service(0);
    EXPECT_EQ(c.state(), ClientState::failed);
    EXPECT_EQ(c.error(), "timed out connecting to the server");
    EXPECT_FALSE(c.can_reconnect());
    for (int i = 0; i < 3; ++i) {
        advance_clients(10 * Second);
        c.service(0);
    }
    EXPECT_EQ(c.reconnect_attempts(), 0);
    EXPECT_EQ(c.state(), ClientState::failed);
}

TEST_F(ClientReconnect, AnAttemptThatCannotStartFailsAtOnce) {
    Client& c = player(/*auto_reconnect=*/true);
    EXPECT_FALSE(c.connect("", 1234, Role::hero, "Ann"));  // resolves without asking any name server
    EXPECT_EQ(c.state(), ClientState::failed);
    EXPECT_EQ(c.error(), "unknown host ''");
    EXPECT_FALSE(c.can_reconnect());
    c.service(0);
    EXPECT_EQ(c.reconnect_attempts(), 0);
}

TEST_F(ClientReconnect, APeerThatDropsTheConnectionBeforeTheWelcomeIsReportedAsSuch) {
    // A bare host that accepts the transport's connection and drops it at once.
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    ENetHost* host = enet_host_create(&address, 1, ChannelCount, 0, 0);
    ASSERT_NE(host, nullptr);
    Client& c = player(/*auto_reconnect=*/true);
    ASSERT_TRUE(c.connect("127.0.0.1", host->address.port, Role::hero, "Ann"));
    bool dropped = false;
    ASSERT_TRUE(settle([&] {
        ENetEvent event;
        while (enet_host_service(host, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                enet_peer_disconnect_now(event.peer, 0);
                dropped = true;
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(event.packet);
            }
        }
        return dropped && c.state() == ClientState::failed;
    }));
    enet_host_destroy(host);
    EXPECT_EQ(c.error(), "the server refused or dropped the connection");
    EXPECT_FALSE(c.can_reconnect());  // it never joined
}

// On a lossy link the handshake alone may take most of the five seconds; the server's answer
// to the Hello still has to cross.
TEST_F(ClientReconnect, AnAttemptTheServerAnsweredLateHasFiveSecondsMoreForItsWelcome) {
    // A bare host that takes the transport's connection and then says nothing.
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    ENetHost* host = enet_host_create(&address, 1, ChannelCount, 0, 0);
    ASSERT_NE(host, nullptr);
    Client& c = player();
    ASSERT_TRUE(c.connect("127.0.0.1", host->address.port, Role::hero, "Ann"));
    advance_clients(4 * Second);
    bool answered = false;
    ASSERT_TRUE(settle([&] {
        ENetEvent event;
        while (enet_host_service(host, &event, 0) > 0) {
            answered |= event.type == ENET_EVENT_TYPE_CONNECT;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        }
        return answered;
    }));
    c.service(0);
    advance_clients(Second + 1);  // past five seconds since the attempt began
    c.service(0);
    EXPECT_EQ(c.state(), ClientState::connecting);
    advance_clients(4 * Second - 1);  // five seconds since the answer
    c.service(0);
    EXPECT_EQ(c.state(), ClientState::connecting);
    advance_clients(1);
    c.service(0);
    EXPECT_EQ(c.state(), ClientState::failed);
    EXPECT_EQ(c.error(), "timed out connecting to the server");
    c.disconnect();
    enet_host_destroy(host);
}

TEST_F(ClientReconnect, AWelcomeAfterTheTimeOutStillJoins) {
    start();
    Client& c = player();
    ASSERT_TRUE(c.connect("127.0.0.1", server().bound_port(), Role::hero, "Ann"));
    advance_clients(5 * Second + 1);
    c.service(0);
    ASSERT_EQ(c.state(), ClientState::failed);
    EXPECT_EQ(c.error(), "timed out connecting to the server");
    // The host stays open, so the late answer is still taken.
    ASSERT_TRUE(settle([&] { return c.state() == ClientState::joined; }));
    EXPECT_EQ(c.hero_id(), 5);
}

TEST_F(ClientReconnect, WithoutAutomaticReconnectionALossIsFinal) {
    start();
    Client& c = join(Role::hero, "Ann");
    server().stop();
    ASSERT_TRUE(settle([&] { return c.state() == ClientState::failed; }));
    EXPECT_FALSE(c.can_reconnect());
    advance_clients(10 * Second);
    c.service(0);
    EXPECT_EQ(c.reconnect_attempts(), 0);
}

TEST_F(ClientReconnect, AServerThatComesBackWithinTheAttemptsIsJoinedAgain) {
    Client& c = orphan();
    c.service(0);
    c.fail("attempt failed");
    c.service(0);
    ASSERT_EQ(c.reconnect_attempts(), 2);

    restart();
    // The attempt under way is answered once ENet sends its connect again.
    ASSERT_TRUE(settle([&] { return c.state() == ClientState::joined; }, 20000)) << c.error();
    EXPECT_EQ(c.reconnect_attempts(), 0);
    EXPECT_TRUE(c.can_reconnect());
    // The new game does not know the old token, so it makes a new hero.
    EXPECT_EQ(c.hero_id(), 5);
    EXPECT_TRUE(settle([&] { return c.world().log.size() == world().log.size(); }));
}

TEST_F(ClientReconnect, ARefusalEndsTheAttemptsAndItsTextSurvivesTheDisconnect) {
    start();
    join(Role::ruler, "Queen");
    Client& second = player(/*auto_reconnect=*/true);
    ASSERT_TRUE(second.connect("127.0.0.1", server().bound_port(), Role::ruler, "Pretender"));
    ASSERT_TRUE(settle([&] { return second.state() == ClientState::failed; }));
    EXPECT_EQ(second.error(), "the server said: this game already has a ruler");
    // The server closes the refused connection; the refusal's text stays.
    ASSERT_TRUE(settle([&] { return server().session_count() == 1; }));
    for (int i = 0; i < 20; ++i) pump();
    EXPECT_EQ(second.error(), "the server said: this game already has a ruler");
    EXPECT_FALSE(second.can_reconnect());
    EXPECT_EQ(second.reconnect_attempts(), 0);
}

TEST_F(ClientReconnect, ARefusedRejoinEndsTheAttemptsForGood) {
    start();
    Client& old_ruler = join(Role::ruler, "Queen", /*auto_reconnect=*/true);
    old_ruler.disconnect();
    ASSERT_TRUE(settle([&] { return !server().ruler_connected(); }));
    advance(RulerSeatHoldSeconds + 1);  // the seat no longer waits for the old ruler
    join(Role::ruler, "Usurper");

    old_ruler.fail("link lost");  // as if the connection had dropped
    ASSERT_TRUE(old_ruler.can_reconnect());
    pump();
    ASSERT_EQ(old_ruler.reconnect_attempts(), 1);
    ASSERT_EQ(old_ruler.state(), ClientState::connecting);
    ASSERT_TRUE(settle([&] { return old_ruler.state() == ClientState::failed; }));
    EXPECT_EQ(old_ruler.error(), "the server said: this game already has a ruler");
    EXPECT_FALSE(old_ruler.can_reconnect());
    for (int i = 0; i < 3; ++i) {
        advance_clients(10 * Second);
        pump();
    }
    EXPECT_EQ(old_ruler.reconnect_attempts(), 1);
    EXPECT_EQ(old_ruler.state(), ClientState::failed);
}

}  // namespace
}  // namespace vh::net::test
