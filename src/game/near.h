#pragma once
// Distance tests without the square root, for the loops that compare every hero with
// every site: distance(a, b) <= r exactly when the squared distance is below (r + 1)^2.

#include <bit>
#include <cstdint>

#include "game/geometry.h"

namespace vh {

inline int64_t distance_sq(Point a, Point b) {
    const int64_t dx = int64_t{a.x} - b.x;
    const int64_t dy = int64_t{a.y} - b.y;
    return dx * dx + dy * dy;
}

// Same answer as distance(a, b) <= r.
inline bool within(Point a, Point b, int64_t r) {
    return r >= 0 && distance_sq(a, b) < (r + 1) * (r + 1);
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
    if (d <= max_step) return to;
    const int64_t x = from.x + (int64_t{to.x} - from.x) * max_step / d;
    const int64_t y = from.y + (int64_t{to.y} - from.y) * max_step / d;
    return Point{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

}  // namespace vh
