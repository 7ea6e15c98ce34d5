// The real bot against a tiny server of the test's own on plain ENet, which says
// exactly what the test wants: a chronicle that never ends, and snapshots that keep
// showing the bot's hero in town with gold for gear.
#include <gtest/gtest.h>

#include <enet/enet.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "net/client.h"
#include "net/server_messages.h"
#include "net/snapshot.h"
#include "net/transport.h"
#include "support/child_process.h"

namespace vh::bot::test {
namespace {

using vh::test::ChildProcess;

constexpr int32_t HeroId = 1;
// Seconds a step may take before the test gives up on it: only a fault takes this long,
// however loaded the machine.
constexpr double Patience = 120;

// One game's worth of server, one peer at a time: it welcomes a hero and then sends
// whatever the test queues, counting the messages the bot sends back.
class PlainServer {
public:
    PlainServer() {
        net::init_networking();
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        host_ = enet_host_create(&address, 4, net::ChannelCount, 0, 0);
    }
    ~PlainServer() {
        if (host_) enet_host_destroy(host_);
    }
    PlainServer(const PlainServer&) = delete;
    PlainServer& operator=(const PlainServer&) = delete;

    bool listening() const { return host_ != nullptr; }
    std::string at() const { return "127.0.0.1:" + std::to_string(host_->address.port); }

    void service(int wait_ms) {
        ENetEvent event;
        int result = enet_host_service(host_, &event, static_cast<enet_uint32>(wait_ms));
        while (result > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                ++connections;
                peer_ = event.peer;
            } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                ++disconnections;
                if (event.peer == peer_) peer_ = nullptr;
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                const uint8_t id = event.packet->dataLength > 0 ? event.packet->data[0] : 0;
                ++received[id];
                if (id == static_cast<uint8_t>(net::MsgId::Hello)) welcome();
                enet_packet_destroy(event.packet);
            }
            result = enet_host_service(host_, &event, 0);
        }
    }
    // Services until done() holds; false when the deadline passed first.
    bool serve_until(const std::function<bool()>& done, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            service(2);
        }
        return true;
    }

    void send(const std::vector<uint8_t>& bytes) {
        if (peer_) net::send_packet(peer_, net::channel_of(static_cast<net::MsgId>(bytes[0])), bytes,
                                    net::is_reliable(static_cast<net::MsgId>(bytes[0])));
        enet_host_flush(host_);
    }
    bool has_peer() const { return peer_ != nullptr; }
    int count(net::MsgId id) const { return received[static_cast<uint8_t>(id)]; }

    int connections = 0;
    int disconnections = 0;
    int received[256] = {};

private:
    void welcome() {
        net::Welcome w;
        w.role = Role::hero;
        w.hero_id = HeroId;
        w.token = 77;
        send(net::encode_welcome(net::MsgId::Welcome, w));
    }

    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
};

// The bot's hero standing by the palace with gold for any gear the smithy allows.
std::vector<uint8_t> hero_in_town(int64_t tick, int32_t gear) {
    net::Snapshot s;
    s.tick = tick;
    s.kingdom.id = 1;
    Hero h;
    h.id = HeroId;
    h.player = true;
    h.pos = {500, 0};
    h.hp = h.max_hp = 100;
    h.base_power = 8;
    h.gold = 10'000;
    h.gear = gear;
    s.heroes.push_back(h);
    return net::encode_snapshot(s);
}

// The bounds themselves, lines and bytes of text, are the network client's own test
// (tests/net/client_mirror_test.cpp); here the program says why it stops, with the
// smaller of the two payloads that pass a bound: one line more than any game writes,
// each line empty (12 bytes on the wire, about 1.2 MB in all).
TEST(BotAgainstAPlainServer, AChronicleLongerThanAnyGameEndsTheBotWithItsReason) {
    PlainServer server;
    ASSERT_TRUE(server.listening());
    ChildProcess bot(VH_BOT_PROGRAM, {"--role", "hero", "--connect", server.at(), "--name", "Hana"});
    ASSERT_TRUE(server.serve_until([&] { return server.count(net::MsgId::Hello) == 1; }, Patience));

    net::LogMessage m;
    m.entries.resize(net::Client::MaxChronicleLines + 1);
    for (size_t i = 0; i < m.entries.size(); ++i) m.entries[i].tick = static_cast<int64_t>(i);
    server.send(net::encode_log(m));
    ASSERT_TRUE(server.serve_until([&] { return bot.wait(0) != -1; }, Patience))
        << "the bot is still taking the chronicle";
    EXPECT_EQ(bot.wait(5), 1);
    EXPECT_EQ(bot.err, "Hana: the server sent more chronicle than any game writes (over 100000 lines or 16 MiB "
                       "of text); left it as broken\n");
    EXPECT_TRUE(server.serve_until([&] { return server.disconnections == 1; }, Patience));
    EXPECT_EQ(server.connections, 1);  // a broken server is not tried again
}

TEST(BotAgainstAPlainServer, ItAsksForGearOncePerDecisionHoweverOftenItPasses) {
    PlainServer server;
    ASSERT_TRUE(server.listening());
    ChildProcess bot(VH_BOT_PROGRAM, {"--role", "hero", "--connect", server.at(), "--quiet"});
    ASSERT_TRUE(server.serve_until([&] { return server.count(net::MsgId::Hello) == 1 && server.has_peer(); },
                                   Patience));

    // Each stage sends snapshots, 20 a second as the real server does, until the bot has
    // answered (however long a loaded machine makes it take), then a second more of the
    // same: the bot passes its script about every 5 ms meanwhile and must not ask again.
    struct Stage {
        const char* what;
        int64_t tick;
        int32_t gear;
        int buys;  // BuyGear messages in all by the end of the stage
    };
    const Stage stages[] = {
        {"the same mirror", 100, 0, 1},
        {"a decision period later, still unanswered", 160, 0, 2},
        {"the purchase shows", 161, 1, 3},
    };
    const auto snapshots = [&](const Stage& s, const std::function<bool()>& until) {
        for (;;) {
            server.send(hero_in_town(s.tick, s.gear));
            const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
            server.serve_until([&] { return std::chrono::steady_clock::now() >= next; }, 1);
            if (until()) return;
        }
    };
    for (const Stage& s : stages) {
        const auto start = std::chrono::steady_clock::now();
        snapshots(s, [&] {
            return server.count(net::MsgId::BuyGear) >= s.buys ||
                   std::chrono::steady_clock::now() - start > std::chrono::duration<double>(Patience);
        });
        ASSERT_EQ(server.count(net::MsgId::BuyGear), s.buys) << s.what;
        int more = 0;
        snapshots(s, [&] { return ++more == 20; });
        EXPECT_EQ(server.count(net::MsgId::BuyGear), s.buys) << s.what << ", a second later";
    }
    EXPECT_EQ(bot.wait(0), -1);  // still playing
}

}  // namespace
}  // namespace vh::bot::test
