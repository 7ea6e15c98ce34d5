// A client that services its socket rarely, as a slow frame does, against a real
// server on loopback whose snapshots alone overflow the client's receive buffer:
// its chronicle still arrives whole, however many snapshots are lost. And a peer whose
// chronicle is being resent still gets a snapshot now and then.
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
// its way: once ENet resends the line, the peer's snapshots are thinned out so the resend
// finds room, yet never stopped, so its world never stands still for longer than that.
using ResendingPeer = ServerTest;

TEST_F(ResendingPeer, GetsASnapshotEveryHeldIntervalUntilTheResendIsAcknowledged) {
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

    // A line the peer will not acknowledge: it stops servicing its socket.
    game.log.push_back({0, "Unheard"});
    broadcast();
    const auto deadline = Steady::now() + std::chrono::seconds(60);
    while (broadcast()) ASSERT_LT(Steady::now(), deadline) << "no snapshot was held back";
    ASSERT_EQ(server().session_count(), 1u) << "no snapshot was held back while the line was resent";

    // Two seconds of server time while the resend stays unacknowledged.
    const int per_interval = static_cast<int>(HeldSnapshotSeconds / 0.05 + 0.5);
    int snapshots = 0;
    for (int i = 0; i < 4 * per_interval; ++i) snapshots += broadcast();
    EXPECT_GE(snapshots, 3);
    EXPECT_LE(snapshots, 5);

    // Acknowledged at last: every broadcast carries a snapshot again.
    ASSERT_TRUE(pump_until([&] {
        const auto logs = peer.logs();
        return !logs.empty() && !logs.back().entries.empty() && logs.back().entries.back().text == "Unheard";
    }));
    const auto acknowledged = Steady::now() + std::chrono::seconds(60);
    while (!broadcast()) {
        peer.service();
        ASSERT_LT(Steady::now(), acknowledged);
    }
    for (int i = 0; i < per_interval; ++i) EXPECT_TRUE(broadcast());
}

}  // namespace
}  // namespace vh::net::test
