#pragma once
// A player on a poor home link: the game's own client, through a lossy relay of the test's
// own, against a real server whose snapshots are as large as a long game makes them. Rates
// are counted against the server's broadcasts; the real time a test may take is a generous
// bound that only a fault reaches.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "game/game_access.h"
#include "net/client_fixture.h"
#include "support/lossy_proxy.h"

namespace vh::net::test {

using Steady = std::chrono::steady_clock;
using vh::test::LinkQuality;
using vh::test::LossyProxy;

// One datagram in ten lost, 100 to 300 ms each way: poor Wi-Fi.
inline constexpr LinkQuality PoorLink{0.10, 100, 300};
// Three in ten lost, 300 ms each way.
inline constexpr LinkQuality BadLink{0.30, 300, 300};

class LossyLink : public ClientServerTest {
public:
    ~LossyLink() override {
        if (player_) player_->fail("test over");
        player_.reset();
        proxy_.reset();
    }

    // A paused game (nobody rules it) whose snapshots are about `bytes` long.
    void start_padded(size_t bytes) {
        start();
        pad(bytes);
    }
    // Snapshots from now on about `bytes` long: killed sites whose names carry the bulk, as a
    // long game's many sites do.
    void pad(size_t bytes) {
        World& world = GameAccess::world(server().game());
        const size_t base = encode_snapshot(build_snapshot(world, true)).size();
        for (int32_t i = 0; base + static_cast<size_t>(i) * 4100 < bytes; ++i) {
            Site s;
            s.id = 10000 + i;
            s.alive = false;
            s.name = "Ruin " + std::string(4000, 'r');
            world.sites.push_back(s);
        }
    }

    // The game's own client, on the real clock, joining through a relay with that link.
    Client& join_through(LinkQuality link, Role role, const std::string& name) {
        proxy_ = std::make_unique<LossyProxy>(server().bound_port(), link, 7);
        player_ = std::make_unique<Client>();
        player_->set_auto_reconnect(true);
        EXPECT_TRUE(player_->connect("127.0.0.1", proxy_->port(), role, name)) << player_->error();
        return *player_;
    }

    // Runs the server, its clock `pace` times real time, and the player. While nobody rules
    // the game every broadcast moves its clock one tick, so each snapshot is a new one, and
    // every 25th writes a chronicle line while `lines` holds. Stops when done() holds (true)
    // or after `limit` seconds of real time (false).
    bool play(const std::function<bool()>& done, double limit, double pace, bool lines = true) {
        World& world = GameAccess::world(server().game());
        const auto deadline = Steady::now() + std::chrono::duration<double>(limit);
        auto last = Steady::now();
        while (!done()) {
            const auto now = Steady::now();
            if (now > deadline) return false;
            clock_ns_ += static_cast<int64_t>(std::chrono::duration<double>(now - last).count() * pace * 1e9);
            last = now;
            const uint64_t before = server().stats().snapshot_broadcasts;
            server().update(1);
            if (server().stats().snapshot_broadcasts > before && server().paused()) {
                ++world.tick;
                if (lines && world.tick % 25 == 0) world.log.push_back({world.tick, "Line " + std::to_string(world.tick)});
            }
            player_->service(0);
            if (player_->state() == ClientState::joined) {
                ever_joined_ = true;
            } else if (ever_joined_) {
                ++losses_;
                ever_joined_ = false;
            }
            if (player_->has_snapshot() && player_->world().tick != seen_tick_) {
                seen_tick_ = player_->world().tick;
                ++snapshots_;
            }
        }
        return true;
    }

    uint64_t broadcasts() const { return server_->stats().snapshot_broadcasts; }
    bool joined_with_snapshot() const { return player_->state() == ClientState::joined && player_->has_snapshot(); }

    std::unique_ptr<LossyProxy> proxy_;
    std::unique_ptr<Client> player_;
    bool ever_joined_ = false;
    int losses_ = 0;         // times the player's connection was lost after it had joined
    int64_t seen_tick_ = -1;
    uint64_t snapshots_ = 0;  // snapshots with a new tick that reached the player's mirror
};

}  // namespace vh::net::test
