#pragma once
// Integer plane geometry: positions in milli-tiles (MilliTilesPerTile to a tile), palace at the origin.
// No floating point, so a seeded world evolves identically on every machine.

#include <bit>
#include <cstdint>

namespace vh {

inline constexpr int32_t MilliTilesPerTile = 1000;

struct Point {
    int32_t x = 0;
    int32_t y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

// Largest integer whose square does not exceed n; 0 for n <= 0. Newton's steps start
// from the power of two just above the root: a handful of divisions, not dozens.
constexpr int64_t isqrt(int64_t n) {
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

// Squared distance, saturated at INT64_MAX: positions decoded from the network, or a
// player hero that walked far away, may lie anywhere in the 32-bit range, where a
// single square reaches 2^64.
constexpr int64_t distance_sq(Point a, Point b) {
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

// Euclidean distance rounded down.
constexpr int64_t distance(Point a, Point b) { return isqrt(distance_sq(a, b)); }

// `from` moved toward `to` by at most max_step; truncation may fall short but never overshoots.
constexpr Point step_toward(Point from, Point to, int32_t max_step) {
    const int64_t d = distance(from, to);
    // d == 0 only matters for a negative step (settings from a hostile server): no division by 0.
    if (d <= max_step || d == 0) return to;
    const int64_t x = from.x + (int64_t{to.x} - from.x) * max_step / d;
    const int64_t y = from.y + (int64_t{to.y} - from.y) * max_step / d;
    return Point{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

// Half the side of the square map, centred on the palace at the origin. The ground
// ends there in a ring of mountains; a player's hero is held inside it.
inline constexpr int32_t MapHalfSize = 150 * MilliTilesPerTile;

// p held within the map, each axis on its own: a hero pushing into an edge slides along it.
constexpr Point keep_on_map(Point p) {
    auto hold = [](int32_t v) { return v < -MapHalfSize ? -MapHalfSize : v > MapHalfSize ? MapHalfSize : v; };
    return Point{hold(p.x), hold(p.y)};
}

// Packs a position into one word: x low, y high.
constexpr uint64_t pack_point(Point p) {
    return uint64_t{static_cast<uint32_t>(p.x)} | (uint64_t{static_cast<uint32_t>(p.y)} << 32);
}

constexpr Point unpack_point(uint64_t word) {
    return Point{static_cast<int32_t>(static_cast<uint32_t>(word)),
                 static_cast<int32_t>(static_cast<uint32_t>(word >> 32))};
}

}  // namespace vh
