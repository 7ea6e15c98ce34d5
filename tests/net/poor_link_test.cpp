// A link that loses one datagram in ten and delays each by 100 to 300 ms.
#include <gtest/gtest.h>

#include "net/lossy_link.h"

namespace vh::net::test {
namespace {

// The link loses one datagram in ten. ENet once counted every snapshot that lost a fragment
// against the client's waiting-data limit for good, and after some 32 MB of them took
// nothing more from the server: no chronicle, no acknowledgement, then no connection. A long
// game loses that much in a minute or two; snapshots of 100 kB (75 datagrams, nearly none
// arriving whole) at four times the server's pace lose it in a few seconds.
TEST_F(LossyLink, OnAPoorLinkLostSnapshotsNeverStopTheChronicleOrTheConnection) {
    start_padded(100 * 1024);
    Client& c = join_through(PoorLink, Role::hero, "Wifi");
    ASSERT_TRUE(play([&] { return joined_with_snapshot(); }, 30, 1)) << c.error();

    // 40 MB of snapshots, a chronicle line every 25.
    const uint64_t first = broadcasts();
    const uint64_t seen = snapshots_;
    ASSERT_TRUE(play([&] { return broadcasts() >= first + 400; }, 60, 4));
    const size_t lines = world().log.size();
    EXPECT_TRUE(play([&] { return c.world().log.size() == lines; }, 30, 1, false))
        << c.world().log.size() << " of " << lines << " lines";
    EXPECT_EQ(losses_, 0) << c.error();
    EXPECT_EQ(c.state(), ClientState::joined);
    EXPECT_GE(snapshots_ - seen, 2u) << "of " << broadcasts() - first << " broadcasts";
}

}  // namespace
}  // namespace vh::net::test
