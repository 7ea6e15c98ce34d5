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

// As a lossy link would: every other datagram of the queued message is lost, starting with
// the first (first true) or the second.
void lose_every_other_piece(ENetPeer* peer, bool first) {
    bool lose = first;
    for (ENetListIterator it = enet_list_begin(&peer->outgoingCommands);
         it != enet_list_end(&peer->outgoingCommands);) {
        auto* command = reinterpret_cast<ENetOutgoingCommand*>(it);
        it = enet_list_next(it);
        if (lose) {
            enet_list_remove(&command->outgoingCommandList);
            if (--command->packet->referenceCount == 0) enet_packet_destroy(command->packet);
            enet_free(command);
        }
        lose = !lose;
    }
}

TEST_F(HostPair, AMessageSentAgainIsPutTogetherFromThePiecesOfItsCopiesAndArrivesOnce) {
    Packet large(8000);  // six datagrams
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 13);
    ASSERT_EQ(datagrams_for(to_server, large.size()), 6u);
    RepeatedMessage message;
    ASSERT_TRUE(message.send(to_server, UnreliableChannel, large, true));
    lose_every_other_piece(to_server, true);
    EXPECT_TRUE(receive_at_server(1).empty()) << "half a message arrived as a whole one";

    // The copy loses the other half: only together do the two make the message.
    ASSERT_TRUE(message.repeat());
    lose_every_other_piece(to_server, false);
    const auto got = receive_at_server(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].channel, UnreliableChannel);
    EXPECT_EQ(got[0].bytes, large);

    // A third copy, whole, is dropped at the far end.
    ASSERT_TRUE(message.repeat());
    EXPECT_TRUE(receive_at_server(1).empty());

    // After a newer message on the channel a copy would be dropped there too: none is sent.
    send_packet(to_server, UnreliableChannel, Packet{0x42}, false);
    EXPECT_FALSE(message.repeat());
    EXPECT_EQ(receive_at_server(2).size(), 1u);
}

TEST_F(HostPair, AMessageNotKeptIsNotSentAgain) {
    RepeatedMessage message;
    ASSERT_TRUE(message.send(to_server, UnreliableChannel, Packet{0x42, 1}, false));
    EXPECT_FALSE(message.repeat());
    EXPECT_EQ(message.size(), 0u);
    EXPECT_EQ(receive_at_server(2).size(), 1u);
}

}  // namespace
}  // namespace vh::net
