// A client that services its socket rarely, as a slow frame does, against a real
// server on loopback whose snapshots alone overflow the client's receive buffer:
// its chronicle still arrives whole, however many snapshots are lost. And a peer whose
// chronicle is being resent still gets its snapshots.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "game/game_access.h"
#include "net/client_fixture.h"
#include "net/server_fixture.h"

namespace vh::net::test {
namespace {

using Steady = std::chrono::steady_clock;
using SlowClient = ClientServerTest;

TEST_F(SlowClient, ItsChronicleArrivesWholeWhileSnapshotsFloodItsSocket) {
    start();
    Client& slow = join(Role::hero, "Slow");

    // Some 40 kB a snapshot, a little more than the largest a game makes: each one fits the
    // client's socket, a quarter of a second of them does not. (A snapshot larger than the
    // socket could never arrive at all.)
    World& game = GameAccess::world(server().game());
    for (int32_t i = 0; i < 200; ++i) {
        Hero h;
        h.id = 1000 + i;
        h.name = "Crowd";
        game.heroes.push_back(h);
    }

    // A snapshot every 10 ms of real time, the client servicing four times a second; the
    // server handles the network in between.
    const auto serve = [&](const std::function<bool()>& done, double seconds) {
        const auto deadline = Steady::now() + std::chrono::duration<double>(seconds);
        auto next_snapshot = Steady::now();
        auto next_service = Steady::now();
        while (!done()) {
            if (Steady::now() > deadline) return false;
            server().update(1);
            if (Steady::now() >= next_snapshot) {
                next_snapshot = Steady::now() + std::chrono::milliseconds(10);
                clock_ns_ += 50'000'000;
                server().update(0);
            }
            if (Steady::now() >= next_service) {
                next_service = Steady::now() + std::chrono::milliseconds(250);
                slow.service(0);
            }
        }
        return true;
    };

    // A line with every snapshot for two seconds.
    const auto flood_end = Steady::now() + std::chrono::seconds(2);
    uint64_t broadcasts = server().stats().snapshot_broadcasts;
    serve(
        [&] {
            if (server().stats().snapshot_broadcasts > broadcasts) {
                broadcasts = server().stats().snapshot_broadcasts;
                game.log.push_back({0, "Line " + std::to_string(game.log.size())});
            }
            return Steady::now() >= flood_end;
        },
        10);
    ASSERT_GT(game.log.size(), 10u);

    // The snapshots go on; the rest of the chronicle must follow within a few resends.
    EXPECT_TRUE(serve([&] { return slow.world().log.size() == game.log.size(); }, 60))
        << slow.world().log.size() << " of " << game.log.size() << " lines";
    EXPECT_EQ(slow.state(), ClientState::joined);
    ASSERT_EQ(slow.world().log.size(), game.log.size());
    EXPECT_EQ(slow.world().log.back().text, game.log.back().text);
}

// A peer that stops acknowledging (a slow frame, a lossy link) while a chronicle line is on
// its way still gets every broadcast's snapshot while the line is resent: on a lossy link a
// fast game's chronicle is nearly always being resent, and holding the snapshots back then
// left the player's world standing still.
using ResendingPeer = ServerTest;

TEST_F(ResendingPeer, GetsEveryBroadcastsSnapshotWhileItsChronicleIsResent) {
    start();
    TestClient& peer = join(HeroRole, "Lossy");
    ASSERT_TRUE(peer.welcome());
    World& game = GameAccess::world(server().game());

    // One broadcast; the result says whether the peer got a snapshot (no line is new).
    const auto broadcast = [&] {
        const uint64_t sent = server().stats().packets_sent;
        clock_ns_ += 50'000'000;
        server().update(1);
        return server().stats().packets_sent > sent;
    };

    // A line the peer will not acknowledge: it stops servicing its socket, and ENet sends
    // the line again and again.
    const uint64_t resends = server().stats().reliable_resends;
    game.log.push_back({0, "Unheard"});
    const auto deadline = Steady::now() + std::chrono::seconds(60);
    while (server().stats().reliable_resends < resends + 2) {
        ASSERT_LT(Steady::now(), deadline) << "ENet never resent the line";
        server().update(1);
    }

    // Two seconds of server time while the resend stays unacknowledged.
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(broadcast()) << "broadcast " << i;
    ASSERT_EQ(server().session_count(), 1u);
}

}  // namespace
}  // namespace vh::net::test
