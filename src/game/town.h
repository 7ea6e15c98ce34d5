// The town's walled buildings around the palace: a pure function of the kingdom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "game/geometry.h"

namespace vh {

struct Kingdom;

// Axis-aligned rectangle with inclusive bounds, in milli-tiles.
struct Rect {
    std::int64_t xmin = 0;
    std::int64_t xmax = 0;
    std::int64_t ymin = 0;
    std::int64_t ymax = 0;

    bool strictly_contains(Point p) const {
        return xmin < p.x && p.x < xmax && ymin < p.y && p.y < ymax;
    }
};

struct Building {
    // Not the ruler's BuildingKind: this is what stands in the town.
    enum class Kind : std::int32_t { smithy = 0, guild = 1, tavern = 2, town_hall = 3 };

    Kind kind = Kind::smithy;
    std::int32_t index = 0;  // guild hall number 0..2, else 0
    Point centre;
    std::int32_t half_width = 0;   // along x
    std::int32_t half_height = 0;  // along y
    std::int32_t door = 0;         // wall with the door: 0 +x, 1 +y, 2 -x, 3 -y

    bool operator==(const Building&) const = default;

    // Strictly inside the outline (walls included, nothing outside them).
    bool contains(Point p) const;
    // The middle of the door's wall.
    Point door_point() const;
    Point inner_door() const;
    Point outer_door() const;
    // along: distance outward from the door's wall (negative inside);
    // across: absolute offset along the wall from the door's middle.
    void door_offset(Point p, std::int64_t& along, std::int64_t& across) const;
};

// Walls are 900 thick around the outline, so paths keep 450 clear of it.
inline constexpr std::int32_t WallHalfThickness = 450;

// The outline grown by half a wall on every side: what a straight leg must avoid.
Rect grown_footprint(const Building& b);

inline constexpr std::size_t MaxTownBuildings = 6;

// Smithy, tavern, town hall, then one hall per guild (at most three).
std::vector<Building> town_layout(const Kingdom& kingdom);
// The same into a fixed buffer, returning the count: the tick compares the
// layout with the navigation map's every step without allocating.
std::size_t town_layout(const Kingdom& kingdom, std::span<Building, MaxTownBuildings> out);

}  // namespace vh
