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

TEST(BotAgainstAPlainServer, AChronicleLongerThanAnyGameEndsTheBotWithItsReason) {
    PlainServer server;
    ASSERT_TRUE(server.listening());
    ChildProcess bot(VH_BOT_PROGRAM, {"--role", "hero", "--connect", server.at(), "--name", "Hana"});
    ASSERT_TRUE(server.serve_until([&] { return server.count(net::MsgId::Hello) == 1; }, 30));

    // Lines of 1 MB each, as long as the bot takes them: far more than the bound.
    const size_t line_bytes = 1024 * 1024;
    const size_t lines = net::Client::MaxChronicleText / line_bytes + 4;
    for (size_t i = 0; i < lines; ++i) {
        net::LogMessage m;
        m.first = static_cast<uint32_t>(i);
        m.entries.push_back({static_cast<int64_t>(i), std::string(line_bytes, 'x')});
        server.send(net::encode_log(m));
    }
    ASSERT_TRUE(server.serve_until([&] { return bot.wait(0) != -1; }, 30))
        << "the bot is still taking the chronicle";
    EXPECT_EQ(bot.wait(5), 1);
    EXPECT_EQ(bot.err, "Hana: the server sent more chronicle than any game writes (over 100000 lines or 16 MiB "
                       "of text); left it as broken\n");
    EXPECT_TRUE(server.serve_until([&] { return server.disconnections == 1; }, 10));
    EXPECT_EQ(server.connections, 1);  // a broken server is not tried again
}

TEST(BotAgainstAPlainServer, ItAsksForGearOncePerDecisionHoweverOftenItPasses) {
    PlainServer server;
    ASSERT_TRUE(server.listening());
    ChildProcess bot(VH_BOT_PROGRAM, {"--role", "hero", "--connect", server.at(), "--quiet"});
    ASSERT_TRUE(server.serve_until([&] { return server.count(net::MsgId::Hello) == 1 && server.has_peer(); }, 30));

    // About a second of snapshots each, 20 a second as the real server sends them; the bot
    // passes its script about every 5 ms meanwhile.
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
    for (const Stage& s : stages) {
        for (int i = 0; i < 20; ++i) {
            server.send(hero_in_town(s.tick, s.gear));
            const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
            server.serve_until([&] { return std::chrono::steady_clock::now() >= next; }, 1);
        }
        EXPECT_EQ(server.count(net::MsgId::BuyGear), s.buys) << s.what;
    }
    EXPECT_EQ(bot.wait(0), -1);  // still playing
}

}  // namespace
}  // namespace vh::bot::test
