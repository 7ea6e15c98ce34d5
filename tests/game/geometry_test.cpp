#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "game/geometry.h"
#include "game/rng.h"

namespace vh {
namespace {

TEST(Isqrt, RoundsDownAroundPerfectSquares) {
    struct Case {
        int64_t n, root;
    };
    const Case cases[] = {
        {-5, 0}, {0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {8, 2}, {9, 3}, {99, 9}, {100, 10}, {101, 10},
        {999'999, 999}, {1'000'000, 1000}, {1'000'001, 1000},
        // 3037000499 is the largest root that fits: its square is 9223372030926249001.
        {9'223'372'030'926'249'000, 3'037'000'498}, {9'223'372'030'926'249'001, 3'037'000'499},
        {std::numeric_limits<int64_t>::max(), 3'037'000'499},
    };
    for (const Case& c : cases) EXPECT_EQ(isqrt(c.n), c.root) << "n = " << c.n;
}

TEST(Distance, IsTheFlooredEuclideanDistance) {
    EXPECT_EQ(distance({0, 0}, {3000, 4000}), 5000);
    EXPECT_EQ(distance({3000, 4000}, {0, 0}), 5000);
    EXPECT_EQ(distance({0, 0}, {1, 1}), 1);  // sqrt 2 rounds down
    EXPECT_EQ(distance({-1500, 0}, {1500, 0}), 3000);
    EXPECT_EQ(distance({-115000, -115000}, {115000, 115000}), 325269);  // sqrt(2 * 230000^2) = 325269.1
}

TEST(Distance, ExtremeCoordinatesSaturateInsteadOfOverflowing) {
    // A hostile snapshot can carry any 32-bit position; the square sum is capped at the
    // largest int64, whose root is 3037000499.
    EXPECT_EQ(distance({INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}), 3'037'000'499);
    EXPECT_EQ(distance({INT32_MIN, 0}, {INT32_MAX, 0}), 3'037'000'499);
    EXPECT_EQ(distance({INT32_MIN, 0}, {0, 0}), 2'147'483'648);  // 2^31 squared still fits
}

TEST(StepToward, MovesAtMostTheStepAndTruncates) {
    struct Case {
        Point from, to;
        int32_t step;
        Point expected;
    };
    const Case cases[] = {
        {{0, 0}, {1000, 0}, 1000, {1000, 0}},  // exactly in range lands on the target
        {{0, 0}, {1000, 0}, 400, {400, 0}},
        {{0, 0}, {3, 4}, 2, {1, 1}},        // 6/5 and 8/5 truncate
        {{0, 0}, {-3, -4}, 2, {-1, -1}},    // truncation toward zero
        {{500, 500}, {500, 500}, 150, {500, 500}},
        {{0, 0}, {10, 0}, 0, {0, 0}},
        {{700, -300}, {700, -300}, -5, {700, -300}},  // a negative step toward itself: no division by 0
        {{100, 200}, {100, 50}, 1000, {100, 50}},
        {{1000, 1000}, {4000, 5000}, 150, {1090, 1120}},  // d = 5000: 3000*150/5000, 4000*150/5000
    };
    for (const Case& c : cases) {
        const Point p = step_toward(c.from, c.to, c.step);
        EXPECT_EQ(p, c.expected) << "from (" << c.from.x << ", " << c.from.y << ") to (" << c.to.x << ", "
                                 << c.to.y << ") by " << c.step << ": got (" << p.x << ", " << p.y << ")";
    }
}

TEST(PackPoint, XLowYHigh) {
    EXPECT_EQ(pack_point({1, 2}), 0x0000000200000001ull);
    EXPECT_EQ(pack_point({-1, 2}), 0x00000002FFFFFFFFull);
    EXPECT_EQ(unpack_point(0xFFFFFFFE00000003ull), (Point{3, -2}));
    EXPECT_EQ(unpack_point(pack_point({-70000, 115000})), (Point{-70000, 115000}));
}

TEST(Rng, KnownOutputsForKnownSeeds) {
    Rng zero(0);
    EXPECT_EQ(zero.next(), 0x99ec5f36cb75f2b4ull);  // seed 0 is valid and gives a non-zero output
    EXPECT_EQ(zero.next(), 0xbf6e1f784956452aull);
    EXPECT_EQ(zero.next(), 0x1a5f849d4933e6e0ull);
    Rng one(1);
    EXPECT_EQ(one.next(), 0xb3f2af6d0fc710c5ull);
    EXPECT_EQ(one.next(), 0x853b559647364ceaull);
    Rng answer(42);
    EXPECT_EQ(answer.next(), 0x15780b2e0c2ec716ull);
}

TEST(Rng, SeedingFillsStateThroughSplitMix) {
    // SplitMix64 from seed 0: its first output is the well-known 0xe220a8397b1dcdaf.
    const Rng r(0);
    EXPECT_EQ(r.s[0], 0xe220a8397b1dcdafull);
}

TEST(Rng, SameSeedSameSequenceOtherSeedOther) {
    Rng a(123456789), b(123456789), c(123456790);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        const uint64_t x = a.next();
        ASSERT_EQ(x, b.next());
        differs = differs || x != c.next();
    }
    EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace vh
