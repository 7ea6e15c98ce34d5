// A link that loses three datagrams in ten and delays each by 300 ms: the world still
// moves, the chronicle keeps up and the connection holds.
#include <gtest/gtest.h>

#include "net/lossy_link.h"

namespace vh::net::test {
namespace {

// Three datagrams in ten lost: unreliable snapshots of 17 datagrams never arrive whole.
TEST_F(LossyLink, OnABadLinkTheWorldStillMovesAndTheConnectionHolds) {
    start();
    Client& c = join_through(BadLink, Role::hero, "Far");
    ASSERT_TRUE(play([&] { return joined_with_snapshot(); }, 30, 1)) << c.error();
    pad(24 * 1024);
    // The small snapshots still on their way arrive first.
    const uint64_t padded = broadcasts();
    ASSERT_TRUE(play([&] { return broadcasts() >= padded + 20; }, 30, 1));

    // Seven and a half seconds of play at the server's own pace.
    const uint64_t first = broadcasts();
    const uint64_t seen = snapshots_;
    ASSERT_TRUE(play([&] { return broadcasts() >= first + 150; }, 60, 1));
    EXPECT_EQ(losses_, 0) << c.error();
    EXPECT_GE(snapshots_ - seen, 2u) << "of " << broadcasts() - first << " broadcasts";
    const size_t lines = world().log.size();
    EXPECT_TRUE(play([&] { return c.world().log.size() == lines; }, 30, 1, false))
        << c.world().log.size() << " of " << lines << " lines";
}

}  // namespace
}  // namespace vh::net::test
