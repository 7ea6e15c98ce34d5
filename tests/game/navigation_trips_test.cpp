// Every trip through the town arrives: out of every building toward every bearing, into
// every building from every bearing, and between seeded random places, in every town the
// game can build.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "game/navigation.h"
#include "game/rng.h"
#include "game/world.h"

namespace vh {
namespace {

constexpr std::int32_t HeroSpeed = 150;

NavMap town(std::int32_t guilds) {
    Kingdom k;
    k.guilds = guilds;
    return NavMap(town_layout(k));
}

const char* kind_name(Building::Kind kind) {
    switch (kind) {
        case Building::Kind::smithy: return "smithy";
        case Building::Kind::guild: return "guild hall";
        case Building::Kind::tavern: return "tavern";
        case Building::Kind::town_hall: return "town hall";
    }
    return "?";
}

std::string where(const Building& b) {
    return std::string(kind_name(b.kind)) + " " + std::to_string(b.index);
}

std::string text(Point p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

// `tiles` from `centre` toward a bearing in degrees.
Point at_bearing(Point centre, int degrees, std::int32_t tiles) {
    const double a = degrees * 3.14159265358979323846 / 180.0;
    const double r = static_cast<double>(tiles) * MilliTilesPerTile;
    return Point{centre.x + static_cast<std::int32_t>(std::lround(r * std::cos(a))),
                 centre.y + static_cast<std::int32_t>(std::lround(r * std::sin(a)))};
}

// Walks a mover from `from` until it stands on `to`. The bound, twice the straight
// distance plus a walk round the largest building, is reached only by a mover that is
// trapped (stepping back and forth across a door line, or standing against a wall). A
// mover that starts outside every wall never steps into one.
::testing::AssertionResult arrives(NavMap& nav, Point from, Point to, std::int32_t speed = HeroSpeed,
                                   std::uint64_t key = 1) {
    const std::int64_t bound = (2 * distance(from, to) + 60000) / speed;
    Point p = from;
    std::int64_t steps = 0;
    while (!(p == to) && steps < bound) {
        const Point next = nav.step(p, to, speed, key);
        if (nav.blocked(next) && !nav.blocked(p)) {
            return ::testing::AssertionFailure() << "walked into a wall at " << text(next) << " on the way from "
                                                 << text(from) << " to " << text(to);
        }
        p = next;
        ++steps;
    }
    if (p == to) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "from " << text(from) << " to " << text(to) << ": after " << steps
                                         << " steps at " << text(p) << ", " << distance(p, to) << " from the goal";
}

TEST(NavMapTrips, TheDoorwayTrapOfTheTavern) {
    // From inside the tavern toward a goal beyond it: the mover used to step back and
    // forth across the door line and was still 110 tiles out after 12000 steps.
    NavMap nav = town(0);
    EXPECT_TRUE(arrives(nav, {-10250, -8875}, {-61401, 85351}));
}

TEST(NavMapTrips, EveryBuildingIsLeftTowardEveryBearing) {
    for (std::int32_t guilds = 0; guilds <= 3; ++guilds) {
        NavMap nav = town(guilds);
        for (const Building& b : nav.buildings) {
            const Point starts[] = {b.centre, b.inner_door(), b.door_point(), b.outer_door()};
            const char* start_names[] = {"centre", "inner door", "door", "outer door"};
            for (int degrees = 0; degrees < 360; degrees += 5) {
                const Point goal = at_bearing(b.centre, degrees, 40);
                for (int s = 0; s < 4; ++s) {
                    EXPECT_TRUE(arrives(nav, starts[s], goal))
                        << guilds << " guilds, " << where(b) << " from its " << start_names[s] << " at " << degrees
                        << " degrees";
                }
            }
        }
    }
}

TEST(NavMapTrips, EveryBuildingIsEnteredFromEveryBearing) {
    for (std::int32_t guilds = 0; guilds <= 3; ++guilds) {
        NavMap nav = town(guilds);
        for (const Building& b : nav.buildings) {
            for (int degrees = 0; degrees < 360; degrees += 5) {
                EXPECT_TRUE(arrives(nav, at_bearing(b.centre, degrees, 40), b.centre))
                    << guilds << " guilds, into the " << where(b) << " from " << degrees << " degrees";
            }
        }
    }
}

// A place in the town, 30 tiles round the palace, in a wall or not as asked.
Point town_place(const NavMap& nav, Rng& rng, bool in_a_wall) {
    for (;;) {
        const Point p{static_cast<std::int32_t>(rng.next() % 60001) - 30000,
                      static_cast<std::int32_t>(rng.next() % 60001) - 30000};
        if (nav.blocked(p) == in_a_wall) return p;
    }
}

// Places a mover may stand on: not in a wall.
class FreePlaces {
public:
    FreePlaces(const NavMap& nav, std::uint64_t seed) : nav_(nav), rng_(seed) {
        // Besides open ground and the insides: the edges of the grown footprints and the
        // waypoints, where routes run closest to the walls.
        for (const Building& b : nav.buildings) {
            const Rect f = grown_footprint(b);
            for (int i = 0; i < 8; ++i) {
                const auto x = static_cast<std::int32_t>(f.xmin + static_cast<std::int64_t>(rng_.next() % (f.xmax - f.xmin)));
                const auto y = static_cast<std::int32_t>(f.ymin + static_cast<std::int64_t>(rng_.next() % (f.ymax - f.ymin)));
                edges_.push_back({static_cast<std::int32_t>(f.xmin), y});
                edges_.push_back({static_cast<std::int32_t>(f.xmax), y});
                edges_.push_back({x, static_cast<std::int32_t>(f.ymin)});
                edges_.push_back({x, static_cast<std::int32_t>(f.ymax)});
            }
        }
        edges_.insert(edges_.end(), nav.waypoints.begin(), nav.waypoints.end());
    }

    Point next() {
        if (rng_.next() % 4 == 0) return edges_[rng_.next() % edges_.size()];
        return town_place(nav_, rng_, false);
    }

private:
    const NavMap& nav_;
    Rng rng_;
    std::vector<Point> edges_;
};

TEST(NavMapTrips, SeededRandomTripsBetweenFreePlacesArrive) {
    // Heroes, marching monsters and the beast and wandering guards: each speed drifts
    // off a straight leg in its own way.
    for (std::int32_t speed : {150, 100, 50}) {
        for (std::int32_t guilds = 0; guilds <= 3; ++guilds) {
            NavMap nav = town(guilds);
            FreePlaces places(nav, 1000 * static_cast<std::uint64_t>(speed) + static_cast<std::uint64_t>(guilds));
            for (int trip = 0; trip < 150; ++trip) {
                const Point from = places.next();
                const Point to = places.next();
                // Movers share the map: a few keys, so routes cached for one goal meet the next.
                EXPECT_TRUE(arrives(nav, from, to, speed, 1 + trip % 3))
                    << guilds << " guilds, speed " << speed << ", trip " << trip;
            }
        }
    }
}

TEST(NavMapTrips, TripsThatOnceLoopedArrive) {
    // Found by random trips while mending the doorway trap: a leg that grazed a corner,
    // goals in a doorway off the door's line, a goal just beside a wall.
    struct Case {
        std::int32_t guilds;
        Point from, to;
        std::int32_t speed;
    };
    const Case cases[] = {
        {0, {-16387, -3450}, {-20902, 25267}, 150},  // past the smithy's corner from its edge
        {0, {-10550, 389}, {-10618, 386}, 150},      // into the smithy's doorway, 386 off its line
        {1, {7450, 15152}, {-10722, -463}, 150},
        {2, {-16450, -7920}, {10079, 6523}, 150},    // into the inner half of a hall's doorway
        {0, {28662, -5553}, {-17548, -2663}, 37},    // 98 beside the smithy's wall
    };
    for (const Case& c : cases) {
        NavMap nav = town(c.guilds);
        EXPECT_TRUE(arrives(nav, c.from, c.to, c.speed)) << c.guilds << " guilds";
    }
}

TEST(NavMapTrips, AMoverCaughtInAWallStepsOutAndGoesOn) {
    // A guild hall built where movers stand catches them in its walls.
    NavMap nav = town(3);
    Rng rng(5);
    for (int tried = 0; tried < 300; ++tried) {
        const Point p = town_place(nav, rng, true);
        const Point goal = at_bearing({0, 0}, static_cast<int>(rng.next() % 360), 40);
        Point q = p;
        int steps = 0;
        while (nav.blocked(q) && steps < 10) {
            q = nav.step(q, goal, HeroSpeed, 1);
            ++steps;
        }
        EXPECT_FALSE(nav.blocked(q)) << "still in a wall at " << text(q) << " after starting at " << text(p);
        EXPECT_TRUE(arrives(nav, q, goal));
    }
}

TEST(NavMapTrips, AGoalInAWallIsApproachedAsCloseAsTheWallAllows) {
    // An exploring hero's destination may fall in a hall's wall; it must get near enough
    // to turn home (1000), not stand in a doorway.
    for (std::int32_t guilds = 0; guilds <= 3; ++guilds) {
        NavMap nav = town(guilds);
        FreePlaces places(nav, 77 + static_cast<std::uint64_t>(guilds));
        Rng rng(31 + static_cast<std::uint64_t>(guilds));
        for (int tried = 0; tried < 60; ++tried) {
            const Point goal = town_place(nav, rng, true);
            const Point from = places.next();
            const std::int64_t bound = (2 * distance(from, goal) + 60000) / HeroSpeed;
            Point p = from;
            for (std::int64_t i = 0; i < bound && distance(p, goal) > 650; ++i) p = nav.step(p, goal, HeroSpeed, 2);
            // Half a wall's thickness either way, on both axes at a corner.
            EXPECT_LE(distance(p, goal), 650) << guilds << " guilds, from " << text(from) << " toward "
                                              << text(goal) << ", stopped at " << text(p);
        }
    }
}

}  // namespace
}  // namespace vh
