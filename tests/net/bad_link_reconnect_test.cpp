// A connection lost in mid-game over a link that loses three datagrams in ten and delays
// each by 300 ms is taken up again over the same link.
#include <gtest/gtest.h>

#include "net/lossy_link.h"

namespace vh::net::test {
namespace {

// A connection lost in mid-game is taken up again over the bad link: the same hero, and
// a world newer than the one the player was left with.
TEST_F(LossyLink, AReconnectOverABadLinkGetsTheSameHeroAndAMovingWorld) {
    start_padded(24 * 1024);
    Client& c = join_through(BadLink, Role::hero, "Back");
    ASSERT_TRUE(play([&] { return joined_with_snapshot(); }, 30, 1)) << c.error();
    const int32_t hero = c.hero_id();

    c.fail("link lost");  // as a dropped connection leaves it
    ASSERT_TRUE(c.can_reconnect());
    const int64_t left_at = c.world().tick;
    ASSERT_TRUE(play([&] { return c.state() == ClientState::joined && c.world().tick > left_at + 1; }, 60, 1))
        << c.error() << " after " << c.reconnect_attempts() << " attempts";
    EXPECT_EQ(c.hero_id(), hero);
    EXPECT_EQ(world().heroes.size(), 5u);  // no second hero
}

}  // namespace
}  // namespace vh::net::test
