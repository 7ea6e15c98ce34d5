// A long game at twenty times the normal pace, watched over a lossy link by the game's own
// client: late in the game, when each snapshot is many datagrams and the chronicle runs
// twenty times as fast, the player still sees its world move in every 20 s and keeps its
// connection.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "game/scripted_ruler.h"
#include "net/lossy_link.h"

namespace vh::net::test {
namespace {

struct LinkCase {
    const char* name;
    LinkQuality link;
    // Of the server's broadcasts, the share that must reach the player as new snapshots
    // in every window: at 20 a second, 5 a second on a poor link and 1 on a bad one.
    double share;
};

const LinkCase Links[] = {{"Poor", PoorLink, 0.25}, {"Bad", BadLink, 0.05}};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name << " link"; }

constexpr double WindowSeconds = 20;
constexpr int Windows = 2;
// A late game's snapshot: some 22 datagrams.
constexpr size_t LateSnapshotBytes = 30 * 1024;

class LongGame : public LossyLink, public ::testing::WithParamInterface<LinkCase> {
public:
    // The game an hour and more on: played an hour by the scripted ruler, then with the
    // killed bands of a long game's raids and hunts, each a site every snapshot carries.
    void start_late() {
        ServerOptions options = quiet();
        options.speed = 20;
        options.auto_ruler = true;
        start(options);
        Game& game = server().game();
        ScriptedRuler ruler;
        for (int64_t tick = 0; tick < 3600 * TicksPerSecond && game.world().outcome == Outcome::running; ++tick) {
            ruler.update(game.world(), game);
            game.step();
        }
        ASSERT_EQ(game.world().outcome, Outcome::running);
        World& world = GameAccess::world(game);
        for (int32_t id = 100000; encode_snapshot(build_snapshot(world, false)).size() < LateSnapshotBytes; ++id) {
            Site band;
            band.id = id;
            band.kind = SiteKind::group;
            band.name = "Ashfang raiders of the northern marches";
            band.alive = false;
            band.discovered = true;
            world.sites.push_back(band);
        }
    }
};

TEST_P(LongGame, LateOnALossyLinkThePlayerSeesItsWorldMoveInEveryWindow) {
    start_late();
    Client& c = join_through(GetParam().link, Role::hero, "Far");
    ASSERT_TRUE(play([&] { return joined_with_snapshot(); }, 60, 1, false)) << c.error();

    for (int window = 0; window < Windows; ++window) {
        const uint64_t first = broadcasts();
        const uint64_t seen = snapshots_;
        const auto end = Steady::now() + std::chrono::duration<double>(WindowSeconds);
        ASSERT_TRUE(play([&] { return Steady::now() >= end; }, WindowSeconds + 60, 1, false));
        const uint64_t sent = broadcasts() - first;
        const uint64_t got = snapshots_ - seen;
        EXPECT_GE(static_cast<double>(got), GetParam().share * static_cast<double>(sent))
            << "window " << window << ": " << got << " new snapshots of " << sent << " broadcasts";
    }
    EXPECT_EQ(losses_, 0) << c.error();
    EXPECT_EQ(c.state(), ClientState::joined);
    EXPECT_EQ(world().outcome, Outcome::running);
}

INSTANTIATE_TEST_SUITE_P(Links, LongGame, ::testing::ValuesIn(Links),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vh::net::test
