// Walls, waypoints and routed movement through the town.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "game/geometry.h"
#include "game/town.h"

namespace vh {

// An exact fraction num / den with den > 0.
struct Fraction {
    std::int64_t num = 0;
    std::int64_t den = 1;
};

// Does the segment a-b pass through the rectangle's interior? Touching an edge
// or a corner does not count. On a hit, *entry receives where the segment enters
// (0 at a, 1 at b).
bool segment_hits_rect(Point a, Point b, const Rect& rect, Fraction* entry = nullptr);

// Keys of the path cache: hero id for heroes, site id + 2^32 for monsters, 0 for none.
inline constexpr std::uint64_t MonsterKeyBase = std::uint64_t{1} << 32;

struct NavMap {
    struct PathStep {
        Point target;  // goal of the last search
        Point next;    // first waypoint found toward it
    };

    std::vector<Building> buildings;
    std::vector<Point> waypoints;
    std::vector<std::int64_t> dist;  // waypoints.size()^2, row-major; -1 when no leg the search may take
    std::map<std::uint64_t, PathStep> paths;

    // No buildings: nothing blocks and every step is straight.
    NavMap() = default;
    explicit NavMap(std::vector<Building> layout);

    // In a wall band outside the door gap.
    bool blocked(Point p) const;
    // Straight segment clear of every grown footprint; buildings are solid here.
    bool line_of_sight(Point from, Point to, bool ignore_start_building) const;
    const Building* building_at(Point p) const;
    // The first building whose grown footprint strictly contains p: near p, a routed step
    // may do more than head for p.
    const Building* footprint_at(Point p) const;

    // Where to head next from `from` toward `to`: the goal or a waypoint.
    Point find_path(Point from, Point to) const;
    Point next_waypoint(Point from, Point to, std::uint64_t key);
    // One tick of routed movement with wall sliding.
    Point step(Point from, Point to, std::int32_t speed, std::uint64_t key);
    // A player's move by (dx, dy) with wall sliding.
    Point slide(Point from, std::int32_t dx, std::int32_t dy) const;

private:
    // Where a point stands: in the open, or within a building's grown footprint: in one
    // of its walls, in its doorway (the door gap through the wall's whole thickness) or
    // inside it.
    enum class Place { open, inside, doorway, wall };
    struct Spot {
        const Building* building = nullptr;
        Place place = Place::open;
    };
    Spot locate(Point p) const;
    // The nearest place clear of b's walls to p, a point in one of them (p itself if none).
    Point clear_of_wall(const Building& b, Point p) const;
    // Where a mover at `from` heads for this tick on its way to `to`.
    Point heading(Point from, Point to, std::uint64_t key);
    // A leg the route search may take: clear of every grown footprint, with room to spare
    // as far as its ends allow.
    bool clear_leg(Point a, Point b, bool ignore_start_building) const;
    // First acceptable candidate of a slide; from when none.
    Point slide_to(Point from, Point s) const;

    std::vector<Rect> footprints_;  // grown footprints, parallel to buildings
};

}  // namespace vh
