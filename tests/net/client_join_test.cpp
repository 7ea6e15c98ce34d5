// The network client joining a real server: as a hero and as the ruler, the
// settings and chronicle that reach its mirror, rejoining by token, and a new
// target that forgets the old token and mirror.
#include <gtest/gtest.h>

#include <enet/enet.h>

#include <chrono>

#include "net/client_fixture.h"
#include "support/held_port.h"
#include "net/server_messages.h"
#include "net/transport.h"

namespace vh::net::test {
namespace {

using ClientJoin = ClientServerTest;

std::vector<uint8_t> rules_bytes(const Rules& rules) {
    ByteWriter w;
    write_rules(w, rules);
    return w.bytes;
}

TEST_F(ClientJoin, AHeroJoinsAndItsMirrorHoldsTheServersSettingsWorldAndChronicle) {
    ServerOptions options = quiet();
    options.rules.hero_speed = 321;  // settings come only from the Welcome
    options.rules.town_radius = 25500;
    start(options);
    Client& c = join(Role::hero, "Ann");

    EXPECT_EQ(c.state(), ClientState::joined);
    EXPECT_EQ(c.role(), Role::hero);
    EXPECT_EQ(c.hero_id(), 5);  // the default world has heroes 1 to 4
    EXPECT_EQ(c.error(), "");
    EXPECT_EQ(c.reconnect_attempts(), 0);
    EXPECT_TRUE(c.paused());  // no ruler and no scripted ruler

    EXPECT_EQ(c.world().rules.hero_speed, 321);
    EXPECT_EQ(c.world().rules.town_radius, 25500);
    EXPECT_EQ(rules_bytes(c.world().rules), rules_bytes(world().rules));

    ASSERT_EQ(c.world().heroes.size(), 5u);
    const Hero* me = c.world().find_hero(5);
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->name, "Ann");
    EXPECT_TRUE(me->player);
    EXPECT_EQ(me->pos, world().find_hero(5)->pos);
    EXPECT_EQ(c.world().sites.size(), world().sites.size());
    EXPECT_EQ(c.world().kingdom.treasury, world().kingdom.treasury);

    ASSERT_EQ(c.world().log.size(), world().log.size());
    for (size_t i = 0; i < world().log.size(); ++i) EXPECT_EQ(c.world().log[i].text, world().log[i].text);
    EXPECT_EQ(console(), "Ann joined as a hero.\n");
}

// However long the name a player gives, the Hello stays small enough for the server to
// take, and the server cuts the name as ever.
TEST_F(ClientJoin, AVeryLongNameStillJoinsCutToTheServersLength) {
    start();
    Client& c = join(Role::hero, std::string(5000, 'x'));
    ASSERT_EQ(c.state(), ClientState::joined) << c.error();
    const Hero* me = world().find_hero(c.hero_id());
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->name, std::string(MaxNameBytes, 'x'));
}

TEST_F(ClientJoin, TheRulerJoinsWithHeroIdZeroAndTheGameRuns) {
    start();
    Client& c = join(Role::ruler, "Queen");
    EXPECT_EQ(c.role(), Role::ruler);
    EXPECT_EQ(c.hero_id(), 0);
    EXPECT_FALSE(c.paused());
    EXPECT_TRUE(server().ruler_connected());
    EXPECT_EQ(c.world().heroes.size(), 4u);
    EXPECT_EQ(console(), "Queen joined as the ruler.\n");
}

TEST_F(ClientJoin, ConnectingAgainToTheSameTargetRejoinsWithTheTokenAndKeepsTheMirror) {
    start();
    Client& hero = join(Role::hero, "Ann");
    Client& ruler = join(Role::ruler, "Queen");

    hero.disconnect();
    ruler.disconnect();
    EXPECT_EQ(hero.state(), ClientState::idle);
    EXPECT_TRUE(settle([&] { return server().session_count() == 0; }));
    // The mirror outlives the connection.
    EXPECT_TRUE(hero.has_snapshot());
    EXPECT_EQ(hero.world().heroes.size(), 5u);

    // A new name alone is the same target.
    join(hero, Role::hero, "Anna");
    join(ruler, Role::ruler, "Queen");
    EXPECT_EQ(hero.hero_id(), 5);
    EXPECT_EQ(world().heroes.size(), 5u);  // no second hero
    EXPECT_EQ(console(),
              "Ann joined as a hero.\n"
              "Queen joined as the ruler.\n"
              "Ann (a hero) disconnected.\n"
              "Queen (the ruler) disconnected; the game is paused until a ruler joins.\n"
              "Anna rejoined as a hero.\n"
              "Queen rejoined as the ruler.\n");
}

TEST_F(ClientJoin, ALostConnectionIsRejoinedBySelfWithTheSameHero) {
    start();
    Client& c = join(Role::hero, "Ann", /*auto_reconnect=*/true);
    c.fail("link lost");  // as if the connection had dropped
    ASSERT_TRUE(c.can_reconnect());

    ASSERT_TRUE(settle([&] { return c.reconnect_attempts() == 1; }));
    ASSERT_TRUE(settle([&] { return c.state() == ClientState::joined; })) << c.error();
    EXPECT_EQ(c.hero_id(), 5);
    EXPECT_EQ(c.reconnect_attempts(), 0);  // a Welcome gives the next loss its full count
    EXPECT_EQ(world().heroes.size(), 5u);
    EXPECT_EQ(console(), "Ann joined as a hero.\nAnn rejoined as a hero.\n");
}

TEST_F(ClientJoin, AnotherTargetForgetsTheTokenAndTheMirror) {
    start();
    const uint16_t port = server().bound_port();
    const vh::test::HeldPort nobody;
    const uint16_t elsewhere = nobody.port();
    ASSERT_NE(elsewhere, port);

    struct Case {
        const char* what;
        std::string host;
        uint16_t port;
        Role role;
    };
    const Case cases[] = {
        {"another port", "127.0.0.1", elsewhere, Role::hero},
        {"another host text", "localhost", port, Role::hero},
        {"another role", "127.0.0.1", port, Role::ruler},
    };
    int32_t next_hero = 5;
    for (const Case& k : cases) {
        Client& c = join(Role::hero, "Ann");
        ASSERT_EQ(c.hero_id(), next_hero) << k.what;
        ++next_hero;
        c.connect(k.host, k.port, k.role, "Ann");
        EXPECT_FALSE(c.has_snapshot()) << k.what;
        EXPECT_TRUE(c.world().heroes.empty()) << k.what;
        EXPECT_TRUE(c.world().log.empty()) << k.what;
        c.disconnect();

        // Back at the first target the token is gone: a new hero.
        join(c, Role::hero, "Ann");
        EXPECT_EQ(c.hero_id(), next_hero) << k.what;
        ++next_hero;
        c.disconnect();
        EXPECT_TRUE(settle([&] { return server().session_count() == 0; })) << k.what;
    }
}

// The first datagram of a leave is lost on the way, as on a lossy link. A leave that never
// arrives counts as a lost connection, and would keep a ruler's seat for a token nobody holds.
int leaves_to_lose = 0;

// Whether a client's datagram carries ENet's disconnect, among the acknowledgements and
// pings that may share it (anything else: no).
bool carries_leave(const uint8_t* data, size_t size) {
    size_t at = (size >= 2 && (data[0] << 8 & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME)) ? 4 : 2;
    while (at < size) {
        switch (data[at] & ENET_PROTOCOL_COMMAND_MASK) {
        case ENET_PROTOCOL_COMMAND_DISCONNECT: return true;
        case ENET_PROTOCOL_COMMAND_ACKNOWLEDGE: at += sizeof(ENetProtocolAcknowledge); break;
        case ENET_PROTOCOL_COMMAND_PING: at += sizeof(ENetProtocolPing); break;
        default: return false;
        }
    }
    return false;
}

int ENET_CALLBACK lose_leave(ENetHost* host, ENetEvent*) {
    if (leaves_to_lose == 0 || !carries_leave(host->receivedData, host->receivedDataLength)) return 0;
    --leaves_to_lose;
    return 1;
}

TEST_F(ClientJoin, ALeaveWhoseFirstDatagramIsLostStillArrivesAsDeliberate) {
    // A bare server: it welcomes the ruler and then only listens.
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    ENetHost* host = enet_host_create(&address, 1, ChannelCount, 0, 0);
    ASSERT_NE(host, nullptr);
    host->intercept = lose_leave;
    Client& c = player();
    ASSERT_TRUE(c.connect("127.0.0.1", host->address.port, Role::ruler, "Queen"));
    ENetPeer* ruler = nullptr;
    bool left = false;
    uint32_t leave_data = 0;
    const auto serve = [&] {
        ENetEvent event;
        while (enet_host_service(host, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                ruler = event.peer;
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(event.packet);
                Welcome welcome;
                welcome.role = Role::ruler;
                welcome.token = 7;
                send_packet(ruler, ReliableChannel, encode_welcome(MsgId::Welcome, welcome), true);
            } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                left = true;
                leave_data = event.data;
            }
        }
        enet_host_flush(host);
    };
    ASSERT_TRUE(settle([&] {
        serve();
        return c.state() == ClientState::joined;
    }));
    // A slow link: the server answers only every quarter second, so the client measures a
    // round trip longer than its leave waits for. Pings to measure it come twice a second.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    while (std::chrono::steady_clock::now() < until) {
        serve();
        c.service(250);
    }

    leaves_to_lose = 1;
    c.disconnect();
    EXPECT_TRUE(settle([&] {
        serve();
        return left;
    }, 300)) << "the leave never arrived";
    EXPECT_EQ(leave_data, DeliberateLeave);
    EXPECT_EQ(leaves_to_lose, 0);
    leaves_to_lose = 0;
    enet_host_destroy(host);
}

TEST_F(ClientJoin, DisconnectIdlesAJoinedOrConnectingClientAndKeepsAFailedState) {
    start();
    Client& joined = join(Role::hero, "Ann");
    joined.disconnect();
    EXPECT_EQ(joined.state(), ClientState::idle);
    ASSERT_TRUE(settle([&] { return server().session_count() == 0; }));
    EXPECT_EQ(console(), "Ann joined as a hero.\nAnn (a hero) disconnected.\n");

    Client& connecting = player();
    ASSERT_TRUE(connecting.connect("127.0.0.1", server().bound_port(), Role::hero, "Bo"));
    EXPECT_EQ(connecting.state(), ClientState::connecting);
    connecting.disconnect();
    EXPECT_EQ(connecting.state(), ClientState::idle);

    Client& failed = player();
    ASSERT_TRUE(failed.connect("127.0.0.1", server().bound_port(), Role::hero, "Cy"));
    failed.fail("given up");
    failed.disconnect();
    EXPECT_EQ(failed.state(), ClientState::failed);
    EXPECT_EQ(failed.error(), "given up");
}

}  // namespace
}  // namespace vh::net::test
