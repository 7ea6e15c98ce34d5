// The square root, the distance and the step agree with plain reference forms of
// them, and the square-root-free distance tests agree with the distance.

#include <gtest/gtest.h>

#include <cstdint>

#include "game/geometry.h"
#include "game/near.h"
#include "game/rng.h"

namespace vh {
namespace {

// Newton's method started from n itself: slow, but plainly right.
int64_t reference_isqrt(int64_t n) {
    if (n <= 0) return 0;
    int64_t x = n;
    int64_t y = n / 2 + n % 2;
    while (y < x) {
        x = y;
        y = (x + n / x) / 2;
    }
    return x;
}

// The sum of squares in 128 bits, saturated at INT64_MAX.
int64_t reference_distance(Point a, Point b) {
    const __int128 dx = __int128{a.x} - b.x;
    const __int128 dy = __int128{a.y} - b.y;
    const __int128 sum = dx * dx + dy * dy;
    return reference_isqrt(sum > INT64_MAX ? INT64_MAX : static_cast<int64_t>(sum));
}

Point reference_step(Point from, Point to, int32_t max_step) {
    const int64_t d = reference_distance(from, to);
    if (d <= max_step || d == 0) return to;
    return Point{static_cast<int32_t>(from.x + (int64_t{to.x} - from.x) * max_step / d),
                 static_cast<int32_t>(from.y + (int64_t{to.y} - from.y) * max_step / d)};
}

TEST(Near, RootMatchesThePlainRootEverywhere) {
    for (int64_t n = -3; n < 200000; ++n) ASSERT_EQ(isqrt(n), reference_isqrt(n)) << n;
    // Around every square up to the largest squared distance the game can meet, and beyond.
    for (int64_t r = 1; r < 3'000'000'000; r = r * 3 / 2 + 1) {
        for (int64_t n : {r * r - 1, r * r, r * r + 1, r * r + 2 * r, r * r + 2 * r + 1}) ASSERT_EQ(isqrt(n), reference_isqrt(n)) << n;
    }
    Rng rng(99);
    for (int i = 0; i < 100000; ++i) {
        const auto n = static_cast<int64_t>(rng.next() >> 1);
        ASSERT_EQ(isqrt(n), reference_isqrt(n)) << n;
    }
    EXPECT_EQ(isqrt(INT64_MAX), reference_isqrt(INT64_MAX));
    EXPECT_EQ(isqrt(INT64_MAX), 3'037'000'499);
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

TEST(Near, ExtremeCoordinatesSaturateLikeTheDistance) {
    // Mirrored positions may lie anywhere in the 32-bit range: a single square
    // then reaches 2^64. The squared distance saturates at INT64_MAX, so every
    // test here agrees with distance(), which saturates the same way.
    constexpr int32_t lo = INT32_MIN;
    constexpr int32_t hi = INT32_MAX;
    const Point points[] = {{lo, lo}, {hi, hi}, {lo, hi}, {hi, lo}, {0, 0}, {lo, 0}, {0, hi}, {-3, 7}};
    const int64_t radii[] = {0, 1000, 2'147'483'648, 3'037'000'498, 3'037'000'499, INT64_MAX};
    for (Point a : points) {
        for (Point b : points) {
            ASSERT_EQ(distance(a, b), reference_distance(a, b)) << a.x << "," << a.y << " " << b.x << "," << b.y;
            for (int64_t r : radii) {
                ASSERT_EQ(within(a, b, r), distance(a, b) <= r) << a.x << "," << a.y << " " << b.x << "," << b.y << " r " << r;
            }
        }
    }
    EXPECT_EQ(distance_sq({lo, lo}, {hi, hi}), INT64_MAX);
    EXPECT_EQ(distance_sq({lo, 0}, {0, 0}), int64_t{1} << 62);  // (2^31)^2 still exact
    EXPECT_EQ(distance_sq({lo, 0}, {hi, 0}), INT64_MAX);        // (2^32 - 1)^2 is not
    EXPECT_TRUE(within({lo, lo}, {hi, hi}, 3'037'000'499));
    EXPECT_FALSE(within({lo, lo}, {hi, hi}, 3'037'000'498));
}

TEST(Near, StepAtTheEdgesOfTheRange) {
    constexpr int32_t lo = INT32_MIN;
    constexpr int32_t hi = INT32_MAX;
    const Point points[] = {{lo, lo}, {hi, hi}, {lo, hi}, {0, 0}, {hi, 0}, {5, -5}};
    for (Point from : points) {
        for (Point to : points) {
            for (int32_t step : {0, 150, 100000, hi}) {
                ASSERT_EQ(step_toward(from, to, step), reference_step(from, to, step));
            }
            // A negative step (settings from a hostile server) never divides by zero.
            if (from == to) {
                EXPECT_EQ(step_toward(from, to, -150), to);
            }
        }
    }
}

TEST(Near, StepIsThePlainStep) {
    Rng rng(5);
    auto coord = [&] { return static_cast<int32_t>(rng.next() % 400001) - 200000; };
    for (int i = 0; i < 20000; ++i) {
        const Point from{coord(), coord()};
        const Point to = i % 3 ? Point{coord(), coord()} : Point{from.x + coord() % 150, from.y + coord() % 150};
        const auto speed = static_cast<int32_t>(rng.next() % 200);
        ASSERT_EQ(step_toward(from, to, speed), reference_step(from, to, speed));
    }
}

}  // namespace
}  // namespace vh
