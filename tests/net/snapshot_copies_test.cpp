// How many copies of each snapshot a link gets, from how lossy it is and how large the
// snapshot is.
#include <gtest/gtest.h>

#include "net/server.h"

namespace vh::net {
namespace {

TEST(SnapshotCopies, AreAsManyAsBringTheMostSnapshotsWhole) {
    struct Case {
        double loss;
        size_t datagrams;
        int copies;
    };
    const Case cases[] = {
        {0.0, 30, 1},  // a sound link
        {0.1, 3, 1},   // a small world on a poor link: most arrive whole as they are
        {0.1, 15, 2},  // a long game's world on it
        {0.3, 3, 2},   // a bad link
        {0.3, 30, 4},  // the largest world on it
        {0.5, 45, MaxSnapshotCopies},
        {1.0, 10, 1},  // nothing gets through: copies would not help
    };
    for (const Case& c : cases)
        EXPECT_EQ(snapshot_copies(c.loss, c.datagrams), c.copies) << c.loss << " lost, " << c.datagrams << " datagrams";
}

TEST(SnapshotCopies, TakeTheLinksLossFromItsResendsBothWays) {
    // One datagram in ten lost each way: 19 resends in a hundred.
    EXPECT_NEAR(datagram_loss(0.19), 0.1, 1e-9);
    EXPECT_EQ(datagram_loss(0), 0);
    EXPECT_EQ(datagram_loss(1), 1);
    EXPECT_EQ(datagram_loss(2), 1);
}

}  // namespace
}  // namespace vh::net
