/*
 * Derives the town's buildings from the palace position and the guild count, and answers geometric
 * questions about each one. The layout is built with fixed offsets, so equal kingdoms give equal
 * lists in equal order, which lets the navigation refresh compare them element by element. Door
 * points, inner and outer points and door offsets all start from the door's wall number, and any
 * number other than 0, 1 or 2 is treated as the -y wall.
 */
#include "game/town.h"

#include <algorithm>
#include <cstdlib>

#include "game/world.h"

namespace vh {

namespace {

// Larger than WallHalfThickness, so both points clear the wall band, here by 1200 - 450 = 750.
constexpr std::int32_t DoorInset = 1200;  // inner and outer door points lie this far from the wall

// Outward unit direction of the door's wall.
void door_normal(std::int32_t door, std::int32_t& nx, std::int32_t& ny) {
    nx = 0;
    ny = 0;
    switch (door) {
        case 0: nx = 1; break;
        case 1: ny = 1; break;
        case 2: nx = -1; break;
        default: ny = -1; break;
    }
}

Point offset(Point p, std::int64_t dx, std::int64_t dy) {
    // The sum is formed in 64 bits and then narrowed, so a palace near the edge of the 32-bit
    // range wraps instead of overflowing.
    return Point{static_cast<std::int32_t>(p.x + dx), static_cast<std::int32_t>(p.y + dy)};
}

}  // namespace

bool Building::contains(Point p) const {
    // Widened first, because the difference of two 32-bit coordinates may not fit in 32 bits.
    const std::int64_t ax = std::abs(std::int64_t{p.x} - centre.x);
    const std::int64_t ay = std::abs(std::int64_t{p.y} - centre.y);
    return ax < half_width && ay < half_height;
}

Point Building::door_point() const {
    switch (door) {
        case 0: return offset(centre, half_width, 0);
        case 1: return offset(centre, 0, half_height);
        case 2: return offset(centre, -std::int64_t{half_width}, 0);
        default: return offset(centre, 0, -std::int64_t{half_height});
    }
}

// Steps against the outward normal. With the palace at (0, 0), the smithy's door is at (-11000, 0)
// and its inner point at (-12200, 0).
Point Building::inner_door() const {
    std::int32_t nx, ny;
    door_normal(door, nx, ny);
    return offset(door_point(), -std::int64_t{DoorInset} * nx, -std::int64_t{DoorInset} * ny);
}

Point Building::outer_door() const {
    std::int32_t nx, ny;
    door_normal(door, nx, ny);
    return offset(door_point(), std::int64_t{DoorInset} * nx, std::int64_t{DoorInset} * ny);
}

void Building::door_offset(Point p, std::int64_t& along, std::int64_t& across) const {
    std::int32_t nx, ny;
    door_normal(door, nx, ny);
    const Point d = door_point();
    const std::int64_t rx = std::int64_t{p.x} - d.x;
    const std::int64_t ry = std::int64_t{p.y} - d.y;
    // The normal has one nonzero component, so this picks the signed distance on that axis. For a
    // door at (-11000, 0) facing +x, the point (-9800, 500) gives along 1200 and across 500.
    along = nx * rx + ny * ry;
    across = (door == 0 || door == 2) ? std::abs(ry) : std::abs(rx);
}

Rect grown_footprint(const Building& b) {
    return Rect{
        std::int64_t{b.centre.x} - b.half_width - WallHalfThickness,
        std::int64_t{b.centre.x} + b.half_width + WallHalfThickness,
        std::int64_t{b.centre.y} - b.half_height - WallHalfThickness,
        std::int64_t{b.centre.y} + b.half_height + WallHalfThickness,
    };
}

// Writes at most 3 fixed buildings plus 3 halls, exactly MaxTownBuildings, so another building
// needs a larger constant.
std::size_t town_layout(const Kingdom& kingdom, std::span<Building, MaxTownBuildings> out) {
    const Point p = kingdom.palace;
    auto at = [p](std::int64_t dx, std::int64_t dy) { return offset(p, dx, dy); };
    std::size_t n = 0;
    out[n++] = {Building::Kind::smithy, 0, at(-14000, 0), 3000, 3000, 0};
    out[n++] = {Building::Kind::tavern, 0, at(-12000, -11000), 4000, 5000, 0};
    out[n++] = {Building::Kind::town_hall, 0, at(0, 12000), 7000, 4000, 3};
    // Every hall's door faces the palace. A mirror's guild count is not trusted.
    struct Hall {
        std::int32_t dx, dy;
    };
    static constexpr Hall halls[3] = {{14000, -7000}, {14000, 7000}, {0, -14000}};
    // Keeps the index within halls for negative or huge counts.
    const std::int32_t count = std::clamp(kingdom.guilds, 0, 3);
    for (std::int32_t i = 0; i < count; ++i) {
        const Hall h = halls[i];
        // Halls beside the palace are taller than wide with a -x door; the one straight below in y
        // has its sides swapped and a +y door.
        if (h.dx != 0) {
            out[n++] = {Building::Kind::guild, i, at(h.dx, h.dy), 4000, 5000, 2};
        } else {
            out[n++] = {Building::Kind::guild, i, at(h.dx, h.dy), 5000, 4000, 1};
        }
    }
    return n;
}

std::vector<Building> town_layout(const Kingdom& kingdom) {
    Building buf[MaxTownBuildings];
    const std::size_t n = town_layout(kingdom, buf);
    return std::vector<Building>(buf, buf + n);
}

}  // namespace vh
