#pragma once
// Distance tests without the square root, for the loops that compare every hero with
// every site: distance(a, b) <= r exactly when the squared distance is below (r + 1)^2.

#include <bit>
#include <cstdint>

#include "game/geometry.h"

namespace vh {

// Squared distance, saturated at INT64_MAX exactly like distance(): positions decoded
// from the network, or a player hero that walked far away, may lie anywhere in the
// 32-bit range, where a single square reaches 2^64.
inline int64_t distance_sq(Point a, Point b) {
    const int64_t dx = int64_t{a.x} - b.x;
    const int64_t dy = int64_t{a.y} - b.y;
    // Both differences within 2^30 (a million tiles, so every game): plain arithmetic.
    constexpr uint64_t bias = uint64_t{1} << 30;
    if (((static_cast<uint64_t>(dx) + bias) | (static_cast<uint64_t>(dy) + bias)) < 2 * bias) {
        return dx * dx + dy * dy;
    }
    const uint64_t ux = static_cast<uint64_t>(dx < 0 ? -dx : dx);
    const uint64_t uy = static_cast<uint64_t>(dy < 0 ? -dy : dy);
    const uint64_t sx = ux * ux;
    const uint64_t sum = sx + uy * uy;
    constexpr uint64_t top = static_cast<uint64_t>(INT64_MAX);
    return sum < sx || sum > top ? INT64_MAX : static_cast<int64_t>(sum);
}

// The largest value distance() can return (the root of the saturated square).
inline constexpr int64_t max_distance = 3'037'000'499;

// Same answer as distance(a, b) <= r.
inline bool within(Point a, Point b, int64_t r) {
    if (r < 0) return false;
    if (r >= max_distance) return true;  // (r + 1)^2 would no longer fit
    return distance_sq(a, b) < (r + 1) * (r + 1);
}

// The same floor square root as isqrt, but Newton's steps start from the power of two
// just above the root instead of from n: a handful of divisions instead of dozens.
inline int64_t isqrt_quick(int64_t n) {
    if (n <= 0) return 0;
    const int bits = 64 - std::countl_zero(static_cast<uint64_t>(n));
    int64_t x = int64_t{1} << ((bits + 1) / 2);
    int64_t y = (x + n / x) / 2;
    while (y < x) {
        x = y;
        y = (x + n / x) / 2;
    }
    return x;
}

inline int64_t distance_quick(Point a, Point b) { return isqrt_quick(distance_sq(a, b)); }

// step_toward with the quicker root; the same point.
inline Point step_toward_quick(Point from, Point to, int32_t max_step) {
    const int64_t d = distance_quick(from, to);
    // d == 0 matters only for a negative step (rules from a hostile server): no division by 0.
    if (d <= max_step || d == 0) return to;
    const int64_t x = from.x + (int64_t{to.x} - from.x) * max_step / d;
    const int64_t y = from.y + (int64_t{to.y} - from.y) * max_step / d;
    return Point{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

}  // namespace vh
