// The square-root-free distance tests and the quicker root agree with the plain ones.

#include <gtest/gtest.h>

#include <cstdint>

#include "game/geometry.h"
#include "game/near.h"
#include "game/rng.h"

namespace vh {
namespace {

TEST(Near, QuickRootMatchesTheRootEverywhere) {
    for (int64_t n = -3; n < 200000; ++n) ASSERT_EQ(isqrt_quick(n), isqrt(n)) << n;
    // Around every square up to the largest squared distance the game can meet, and beyond.
    for (int64_t r = 1; r < 3'000'000'000; r = r * 3 / 2 + 1) {
        for (int64_t n : {r * r - 1, r * r, r * r + 1, r * r + 2 * r, r * r + 2 * r + 1}) ASSERT_EQ(isqrt_quick(n), isqrt(n)) << n;
    }
    Rng rng(99);
    for (int i = 0; i < 100000; ++i) {
        const auto n = static_cast<int64_t>(rng.next() >> 1);
        ASSERT_EQ(isqrt_quick(n), isqrt(n)) << n;
    }
    EXPECT_EQ(isqrt_quick(INT64_MAX), isqrt(INT64_MAX));
}

TEST(Near, WithinIsDistanceAtMostTheRadius) {
    const struct {
        Point a, b;
        int64_t r;
        bool in;
    } cases[] = {
        {{0, 0}, {3000, 4000}, 5000, true},
        {{0, 0}, {3000, 4000}, 4999, false},
        {{0, 0}, {3000, 4001}, 5000, true},   // 5000.8 rounds down to 5000
        {{0, 0}, {3001, 4001}, 5000, false},  // 5001.4
        {{7, 7}, {7, 7}, 0, true},
        {{0, 0}, {1, 0}, 0, false},
        {{0, 0}, {0, 0}, -1, false},
        {{-500000, 0}, {500000, 0}, 1000000, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(within(c.a, c.b, c.r), c.in) << c.b.x << "," << c.b.y << " r " << c.r;
        EXPECT_EQ(within(c.a, c.b, c.r), c.r >= 0 && distance(c.a, c.b) <= c.r);
    }
}

TEST(Near, QuickStepIsTheSameStep) {
    Rng rng(5);
    auto coord = [&] { return static_cast<int32_t>(rng.next() % 400001) - 200000; };
    for (int i = 0; i < 20000; ++i) {
        const Point from{coord(), coord()};
        const Point to = i % 3 ? Point{coord(), coord()} : Point{from.x + coord() % 150, from.y + coord() % 150};
        const auto speed = static_cast<int32_t>(rng.next() % 200);
        ASSERT_EQ(step_toward_quick(from, to, speed), step_toward(from, to, speed));
    }
}

}  // namespace
}  // namespace vh
