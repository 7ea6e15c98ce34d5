#pragma once
// Distance tests without the square root, for the loops that compare every hero with
// every site: distance(a, b) <= r exactly when the squared distance is below (r + 1)^2.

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

}  // namespace vh
