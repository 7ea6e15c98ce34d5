#pragma once
// Distance tests without the square root, for the loops that compare every hero with
// every site: distance(a, b) <= r exactly when the squared distance is below (r + 1)^2.

#include <cstdint>

#include "game/geometry.h"

namespace vh {

// The largest value distance() can return (the root of the saturated square).
inline constexpr int64_t MaxDistance = 3'037'000'499;

// Same answer as distance(a, b) <= r.
inline bool within(Point a, Point b, int64_t r) {
    if (r < 0) return false;
    if (r >= MaxDistance) return true;  // (r + 1)^2 would no longer fit
    return distance_sq(a, b) < (r + 1) * (r + 1);
}

}  // namespace vh
