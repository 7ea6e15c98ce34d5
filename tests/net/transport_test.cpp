// Sends real packets between two ENet hosts on loopback.
#include "net/transport.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "net/protocol.h"

namespace vh::net {
namespace {

using Packet = std::vector<std::uint8_t>;

struct HostPair : ::testing::Test {
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    ENetPeer* to_server = nullptr;
    ENetPeer* to_client = nullptr;

    void SetUp() override {
        ASSERT_TRUE(init_networking());
        ENetAddress any{};
        any.host = ENET_HOST_ANY;
        any.port = 0;  // any free port
        server = enet_host_create(&any, 4, ChannelCount, 0, 0);
        ASSERT_NE(server, nullptr);
        ENetAddress bound{};
        ASSERT_EQ(enet_socket_get_address(server->socket, &bound), 0);
        client = enet_host_create(nullptr, 1, ChannelCount, 0, 0);
        ASSERT_NE(client, nullptr);
        ENetAddress target{};
        enet_address_set_host(&target, "127.0.0.1");
        target.port = bound.port;
        to_server = enet_host_connect(client, &target, ChannelCount, 0);
        ASSERT_NE(to_server, nullptr);
        // Bounded: gives up after a few hundred rounds instead of hanging.
        for (int i = 0; i < 300 && (to_client == nullptr || to_server->state != ENET_PEER_STATE_CONNECTED); ++i) {
            ENetEvent e;
            while (enet_host_service(server, &e, 5) > 0)
                if (e.type == ENET_EVENT_TYPE_CONNECT) to_client = e.peer;
            while (enet_host_service(client, &e, 5) > 0) {
            }
        }
        ASSERT_NE(to_client, nullptr);
        ASSERT_EQ(to_server->state, ENET_PEER_STATE_CONNECTED);
    }

    void TearDown() override {
        if (client) enet_host_destroy(client);
        if (server) enet_host_destroy(server);
    }

    struct Received {
        std::uint8_t channel;
        Packet bytes;
    };

    std::vector<Received> receive_at_server(std::size_t wanted) {
        std::vector<Received> got;
        for (int i = 0; i < 300 && got.size() < wanted; ++i) {
            enet_host_flush(client);
            ENetEvent e;
            while (enet_host_service(server, &e, 5) > 0) {
                if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
                got.push_back({e.channelID, Packet(e.packet->data, e.packet->data + e.packet->dataLength)});
                enet_packet_destroy(e.packet);
            }
            while (enet_host_service(client, &e, 0) > 0) {
            }
        }
        return got;
    }
};

TEST(Networking, StartsOnceAndKeepsItsAnswer) {
    EXPECT_TRUE(init_networking());
    EXPECT_TRUE(init_networking());
}

TEST_F(HostPair, MessagesArriveWholeOnTheirChannel) {
    const Packet small{0x03, 7, 0, 0, 0};
    Packet large(5000);  // more than one datagram: travels as unreliable fragments
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7);
    send_packet(to_server, ReliableChannel, small, true);
    send_packet(to_server, UnreliableChannel, large, false);

    const auto got = receive_at_server(2);
    ASSERT_EQ(got.size(), 2u);
    for (const auto& r : got) {
        if (r.channel == ReliableChannel) {
            EXPECT_EQ(r.bytes, small);
        } else {
            EXPECT_EQ(r.channel, UnreliableChannel);
            EXPECT_EQ(r.bytes, large);
        }
    }
}

TEST_F(HostPair, RefusedSendIsDroppedWithoutLeak) {
    // Channel 5 does not exist: ENet refuses, and the packet must be freed (the leak checker tells).
    send_packet(to_server, 5, Packet{1, 2, 3}, true);
    send_packet(nullptr, ReliableChannel, Packet{1}, true);
    enet_peer_disconnect_now(to_server, 0);
    send_packet(to_server, ReliableChannel, Packet{0x09}, true);
    SUCCEED();
}

// The server's peer has a reliable command of this kind that ENet has sent more than once.
bool resent(ENetPeer* peer, bool with_packet) {
    for (ENetListIterator it = enet_list_begin(&peer->sentReliableCommands);
         it != enet_list_end(&peer->sentReliableCommands); it = enet_list_next(it)) {
        const auto* command = reinterpret_cast<const ENetOutgoingCommand*>(it);
        if (command->sendAttempts > 1 && (command->packet != nullptr) == with_packet) return true;
    }
    return false;
}

TEST_F(HostPair, OnlyAResentMessageCountsAsAResendNotENetsOwnPing) {
    // The client stops answering. After half a second of silence the server pings it, and
    // sends the ping again: that holds nothing back, since it carries no message.
    const auto serve_until = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // only a fault takes this long
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            ENetEvent e;
            while (enet_host_service(server, &e, 5) > 0) {
            }
        }
        return true;
    };
    ASSERT_TRUE(serve_until([&] { return resent(to_client, false); })) << "ENet never pinged twice";
    EXPECT_FALSE(reliable_resend_pending(to_client));

    send_packet(to_client, ReliableChannel, Packet{0x43, 0, 0, 0, 0, 0, 0, 0, 0}, true);
    ASSERT_TRUE(serve_until([&] { return resent(to_client, true); })) << "ENet never resent the message";
    EXPECT_TRUE(reliable_resend_pending(to_client));
}

}  // namespace
}  // namespace vh::net
