#include "game/navigation.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "game/near.h"

namespace vh {

namespace {

constexpr std::int32_t CornerPush = 1300;  // waypoints stand this far out from each corner
constexpr std::int64_t LookAhead = 8000;   // only obstacles this close ahead trigger a search
constexpr std::int32_t DoorHalfGap = 500;  // the door is 1000 wide
constexpr std::int64_t CacheSlack = 1000;  // a cached route holds while the goal moves this little
// A searched leg passes every building with this much to spare, or as much as its ends
// leave. A mover's steps drift a little off a straight leg (truncated to whole
// milli-tiles); one that only grazed a corner would soon see it in the way, search
// again and walk back to where it came from.
constexpr std::int64_t LegClearance = 200;

// How far p lies outside the rectangle along the farther axis; 0 inside it.
std::int64_t room_outside(const Rect& r, Point p) {
    const std::int64_t dx = std::max({r.xmin - p.x, std::int64_t{p.x} - r.xmax, std::int64_t{0}});
    const std::int64_t dy = std::max({r.ymin - p.y, std::int64_t{p.y} - r.ymax, std::int64_t{0}});
    return std::max(dx, dy);
}

// a < b for fractions in [0, 1] (0 <= num <= den, den > 0). With coordinates anywhere
// in the 32-bit range a denominator reaches 2^32 - 1, so the cross products go in
// unsigned 64 bits, where they always fit.
bool less(const Fraction& a, const Fraction& b) {
    return static_cast<std::uint64_t>(a.num) * static_cast<std::uint64_t>(b.den) <
           static_cast<std::uint64_t>(b.num) * static_cast<std::uint64_t>(a.den);
}

bool same(Point a, Point b) {
    return a.x == b.x && a.y == b.y;
}

Point make_point(std::int64_t x, std::int64_t y) {
    return Point{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

// A coordinate held within the 32-bit range instead of wrapping round to the far side.
std::int64_t on_range(std::int64_t v) {
    return std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX);
}

// Scratch arrays of the graph search: on the stack for any town this game
// builds, so the per-tick search does not allocate.
template <typename T, std::size_t N>
class Scratch {
public:
    explicit Scratch(std::size_t n) {
        if (n > N) {
            heap_.resize(n);
            data_ = heap_.data();
        } else {
            data_ = inline_.data();
        }
    }
    T& operator[](std::size_t i) { return data_[i]; }

private:
    std::array<T, N> inline_{};
    std::vector<T> heap_;
    T* data_ = nullptr;
};

// In one of b's wall bands, outside its door gap.
bool in_walls(const Building& b, Point p) {
    const std::int64_t rx = std::int64_t{p.x} - b.centre.x;
    const std::int64_t ry = std::int64_t{p.y} - b.centre.y;
    const std::int64_t ax = std::abs(rx);
    const std::int64_t ay = std::abs(ry);
    const std::int64_t w = b.half_width;
    const std::int64_t h = b.half_height;
    const bool near_x_wall = ay < h + WallHalfThickness && std::abs(ax - w) < WallHalfThickness;
    const bool near_y_wall = ax < w + WallHalfThickness && std::abs(ay - h) < WallHalfThickness;
    if (!near_x_wall && !near_y_wall) return false;
    if (b.door == 0 || b.door == 2) {
        const std::int64_t s = b.door == 0 ? 1 : -1;
        return !(near_x_wall && s * rx > 0 && !near_y_wall && ay < DoorHalfGap);
    }
    const std::int64_t s = b.door == 1 ? 1 : -1;
    return !(near_y_wall && s * ry > 0 && !near_x_wall && ax < DoorHalfGap);
}

}  // namespace

bool segment_hits_rect(Point a, Point b, const Rect& rect, Fraction* entry) {
    // A segment wholly on one side of a line through an edge has no interior
    // point: the common case, and cheaper than the clipping below.
    if (std::max(a.x, b.x) <= rect.xmin || std::min(a.x, b.x) >= rect.xmax || std::max(a.y, b.y) <= rect.ymin ||
        std::min(a.y, b.y) >= rect.ymax) {
        return false;
    }
    // A bound beyond every 32-bit coordinate acts like one just beyond them, so
    // differences with the bounds stay within 33 bits whatever the rectangle. (The
    // test above already keeps the minima below and the maxima above the range.)
    constexpr std::int64_t lo = std::int64_t{INT32_MIN} - 1;
    constexpr std::int64_t hi = std::int64_t{INT32_MAX} + 1;
    const std::int64_t xmin = std::max(rect.xmin, lo);
    const std::int64_t xmax = std::min(rect.xmax, hi);
    const std::int64_t ymin = std::max(rect.ymin, lo);
    const std::int64_t ymax = std::min(rect.ymax, hi);
    const std::int64_t dx = std::int64_t{b.x} - a.x;
    const std::int64_t dy = std::int64_t{b.y} - a.y;
    const std::int64_t p[4] = {-dx, dx, -dy, dy};
    const std::int64_t q[4] = {a.x - xmin, xmax - a.x, a.y - ymin, ymax - a.y};
    // Liang-Barsky clipping with exact fractions. enter and exit stay within
    // [0, 1]: a candidate outside that range either cannot move them or decides
    // the answer (no hit) at once.
    Fraction enter{0, 1};
    Fraction exit{1, 1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            // Parallel to this side: outside it, or running exactly along it.
            if (q[i] <= 0) return false;
        } else if (p[i] < 0) {
            const Fraction t{-q[i], -p[i]};
            if (t.num <= 0) continue;            // enters before a: enter stays
            if (t.num >= t.den) return false;    // enters at or after b
            if (less(enter, t)) enter = t;
        } else {
            const Fraction t{q[i], p[i]};
            if (t.num >= t.den) continue;        // leaves at or after b: exit stays
            if (t.num <= 0) return false;        // leaves at or before a
            if (less(t, exit)) exit = t;
        }
    }
    if (!less(enter, exit)) return false;
    if (entry) *entry = enter;
    return true;
}

NavMap::NavMap(std::vector<Building> layout) : buildings(std::move(layout)) {
    footprints_.reserve(buildings.size());
    for (const Building& b : buildings) footprints_.push_back(grown_footprint(b));

    auto inside_any = [this](Point p) {
        for (const Rect& r : footprints_) {
            if (r.strictly_contains(p)) return true;
        }
        return false;
    };
    for (const Building& b : buildings) {
        const std::int64_t x0 = std::int64_t{b.centre.x} - b.half_width - CornerPush;
        const std::int64_t x1 = std::int64_t{b.centre.x} + b.half_width + CornerPush;
        const std::int64_t y0 = std::int64_t{b.centre.y} - b.half_height - CornerPush;
        const std::int64_t y1 = std::int64_t{b.centre.y} + b.half_height + CornerPush;
        const Point corners[4] = {make_point(x0, y0), make_point(x1, y0), make_point(x1, y1),
                                  make_point(x0, y1)};
        for (Point c : corners) {
            if (!inside_any(c)) waypoints.push_back(c);
        }
    }

    const std::size_t w = waypoints.size();
    dist.assign(w * w, -1);
    for (std::size_t i = 0; i < w; ++i) {
        for (std::size_t j = 0; j < w; ++j) {
            if (i != j && clear_leg(waypoints[i], waypoints[j], false)) {
                dist[i * w + j] = distance(waypoints[i], waypoints[j]);
            }
        }
    }
}

bool NavMap::blocked(Point p) const {
    for (const Building& b : buildings) {
        if (in_walls(b, p)) return true;
    }
    return false;
}

bool NavMap::line_of_sight(Point from, Point to, bool ignore_start_building) const {
    for (const Rect& r : footprints_) {
        if (ignore_start_building && r.strictly_contains(from)) continue;
        if (segment_hits_rect(from, to, r)) return false;
    }
    return true;
}

bool NavMap::clear_leg(Point a, Point b, bool ignore_start_building) const {
    for (const Rect& r : footprints_) {
        // Wholly beside the building with room to spare: the common case, and cheap.
        if (std::max(a.x, b.x) <= r.xmin - LegClearance || std::min(a.x, b.x) >= r.xmax + LegClearance ||
            std::max(a.y, b.y) <= r.ymin - LegClearance || std::min(a.y, b.y) >= r.ymax + LegClearance) {
            continue;
        }
        if (ignore_start_building && r.strictly_contains(a)) continue;
        const std::int64_t room = std::min({LegClearance, room_outside(r, a), room_outside(r, b)});
        if (segment_hits_rect(a, b, Rect{r.xmin - room, r.xmax + room, r.ymin - room, r.ymax + room})) return false;
    }
    return true;
}

const Building* NavMap::building_at(Point p) const {
    for (const Building& b : buildings) {
        if (b.contains(p)) return &b;
    }
    return nullptr;
}

Point NavMap::find_path(Point from, Point to) const {
    // Look ahead: only a building the straight line enters soon is worth a search.
    std::int64_t h = -1;  // the straight distance, needed only once a footprint is in the way
    bool start_inside = false;
    bool near_obstacle = false;
    for (const Rect& r : footprints_) {
        if (r.strictly_contains(from)) {
            start_inside = true;
            continue;
        }
        Fraction t;
        if (!segment_hits_rect(from, to, r, &t)) continue;
        if (h < 0) h = distance(from, to);
        // The entry fraction lies in [0, 1) with a denominator below 2^32 and h is below
        // 2^32, so the product fits in unsigned 64 bits for any coordinates.
        if (static_cast<std::uint64_t>(t.num) * static_cast<std::uint64_t>(h) <=
            static_cast<std::uint64_t>(LookAhead) * static_cast<std::uint64_t>(t.den)) {
            near_obstacle = true;
        }
    }
    if (!near_obstacle) {
        if (!start_inside) return to;
        if (line_of_sight(from, to, true)) return to;
    }
    if (line_of_sight(from, to, true)) return to;

    // Nodes: 0 the start, 1 the goal, 2 + k waypoint k.
    const std::size_t w = waypoints.size();
    const std::size_t n = w + 2;
    auto position = [&](std::size_t node) {
        return node == 0 ? from : node == 1 ? to : waypoints[node - 2];
    };
    Scratch<std::int64_t, 32> cost(n);
    Scratch<std::size_t, 32> prev(n);
    Scratch<unsigned char, 32> done(n);
    for (std::size_t i = 0; i < n; ++i) {
        cost[i] = -1;
        prev[i] = 0;
        done[i] = false;
    }
    cost[0] = 0;
    for (;;) {
        // Plain selection: the graph is tiny. Ties go to the lowest node.
        std::size_t u = n;
        for (std::size_t i = 0; i < n; ++i) {
            if (!done[i] && cost[i] >= 0 && (u == n || cost[i] < cost[u])) u = i;
        }
        if (u == n || u == 1) break;
        done[u] = true;
        for (std::size_t v = 1; v < n; ++v) {
            if (done[v] || v == u) continue;
            std::int64_t len;
            if (u >= 2 && v >= 2) {
                len = dist[(u - 2) * w + (v - 2)];
                if (len < 0) continue;
            } else {
                const Point pu = position(u);
                const Point pv = position(v);
                if (!clear_leg(pu, pv, u == 0)) continue;
                len = distance(pu, pv);
            }
            if (cost[v] < 0 || cost[u] + len < cost[v]) {
                cost[v] = cost[u] + len;
                prev[v] = u;
            }
        }
    }
    if (cost[1] < 0) return to;  // enclosed: walk straight at it
    std::size_t node = 1;
    while (prev[node] != 0) node = prev[node];
    return node == 1 ? to : position(node);
}

Point NavMap::next_waypoint(Point from, Point to, std::uint64_t key) {
    if (key == 0) return find_path(from, to);
    auto it = paths.find(key);
    if (it != paths.end()) {
        const PathStep& cached = it->second;
        if (within(cached.target, to, CacheSlack) && !same(cached.next, from) &&
            line_of_sight(from, cached.next, true)) {
            return cached.next;
        }
    }
    const Point next = find_path(from, to);
    if (same(next, to)) {
        if (it != paths.end()) paths.erase(it);
        return next;
    }
    // Overwrite a stale entry in place rather than erase and insert: no allocation.
    if (it != paths.end()) {
        it->second = PathStep{to, next};
    } else {
        paths.emplace(key, PathStep{to, next});
    }
    return next;
}

NavMap::Spot NavMap::locate(Point p) const {
    for (std::size_t i = 0; i < buildings.size(); ++i) {
        if (!footprints_[i].strictly_contains(p)) continue;
        const Building& b = buildings[i];
        if (in_walls(b, p)) return Spot{&b, Place::wall};
        std::int64_t along = 0;
        std::int64_t across = 0;
        b.door_offset(p, along, across);
        const bool in_gap = along > -WallHalfThickness && along < WallHalfThickness && across < DoorHalfGap;
        return Spot{&b, in_gap ? Place::doorway : Place::inside};
    }
    return Spot{};
}

const Building* NavMap::footprint_at(Point p) const {
    return locate(p).building;
}

Point NavMap::clear_of_wall(const Building& b, Point p) const {
    // Out across the footprint's edge, or in across the band's inner edge, on either axis.
    const std::int64_t rx = std::int64_t{p.x} - b.centre.x;
    const std::int64_t ry = std::int64_t{p.y} - b.centre.y;
    const std::int64_t sx = rx >= 0 ? 1 : -1;
    const std::int64_t sy = ry >= 0 ? 1 : -1;
    const std::int64_t out_x = b.centre.x + sx * (std::int64_t{b.half_width} + WallHalfThickness);
    const std::int64_t in_x = b.centre.x + sx * (std::int64_t{b.half_width} - WallHalfThickness);
    const std::int64_t out_y = b.centre.y + sy * (std::int64_t{b.half_height} + WallHalfThickness);
    const std::int64_t in_y = b.centre.y + sy * (std::int64_t{b.half_height} - WallHalfThickness);
    const Point candidates[5] = {
        make_point(on_range(out_x), p.y), make_point(p.x, on_range(out_y)), make_point(on_range(in_x), p.y),
        make_point(p.x, on_range(in_y)), make_point(on_range(in_x), on_range(in_y)),
    };
    Point best = p;
    std::int64_t best_sq = -1;
    for (Point c : candidates) {
        if (blocked(c)) continue;
        const std::int64_t sq = distance_sq(p, c);
        if (best_sq < 0 || sq < best_sq) {
            best = c;
            best_sq = sq;
        }
    }
    return best;
}

Point NavMap::heading(Point from, Point to, std::uint64_t key) {
    const Spot here = locate(from);
    Spot there = locate(to);
    // A goal in a wall cannot be stood on: the nearest place clear of the wall stands in for it.
    if (there.place == Place::wall) {
        to = clear_of_wall(*there.building, to);
        there = locate(to);
        if (there.place == Place::wall) there = Spot{};
    }
    const Building* home = there.building;
    std::int64_t along = 0;
    std::int64_t across = 0;
    switch (here.place) {
        case Place::inside: {
            const Building& a = *here.building;
            if (home == &a && there.place == Place::inside) return to;
            // Deep inside and off the door's line: line up with the door first.
            a.door_offset(from, along, across);
            return (across > 250 && along < -600) ? a.inner_door() : a.outer_door();
        }
        case Place::doorway: {
            // Out through the door before routing on: a route from here could cut back
            // through the building, or run along its wall out of the gap.
            const Building& a = *here.building;
            if (home == &a) return there.place == Place::inside ? a.inner_door() : to;
            return a.outer_door();
        }
        case Place::wall:
            // Caught in a wall (a hall built where it stood): out of it by the shortest way.
            return clear_of_wall(*here.building, from);
        case Place::open:
            break;
    }
    if (home) {
        // Right in front of the door: straight in, to the inner door point or to a goal in
        // the doorway (a line within the gap's width stays within the gap).
        home->door_offset(from, along, across);
        if (along >= 1 && along <= 1450) {
            if (there.place == Place::inside && across <= 250) return home->inner_door();
            if (there.place == Place::doorway && across < DoorHalfGap) return to;
        }
        return next_waypoint(from, home->outer_door(), key);
    }
    return next_waypoint(from, to, key);
}

Point NavMap::step(Point from, Point to, std::int32_t speed, std::uint64_t key) {
    if (buildings.empty()) return step_toward(from, to, speed);
    return slide_to(from, step_toward(from, heading(from, to, key), speed));
}

Point NavMap::slide(Point from, std::int32_t dx, std::int32_t dy) const {
    // A player's hero may walk as far as it likes: at the edge of the 32-bit range
    // it stops instead of wrapping round to the far side of the world.
    return slide_to(from, make_point(on_range(std::int64_t{from.x} + dx), on_range(std::int64_t{from.y} + dy)));
}

Point NavMap::slide_to(Point from, Point s) const {
    // A mover already inside a wall band may always move out of it.
    const bool stuck = blocked(from);
    const Point candidates[3] = {s, Point{s.x, from.y}, Point{from.x, s.y}};
    for (Point c : candidates) {
        if (same(c, from)) continue;
        if (stuck || !blocked(c)) return c;
    }
    return from;
}

}  // namespace vh
