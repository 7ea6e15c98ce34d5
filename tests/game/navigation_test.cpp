#include "game/navigation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/game.h"
#include "game/world.h"
#include "game_access.h"

namespace vh {
namespace {

using Kind = Building::Kind;

// One 4x4-tile building at the origin with its door on the +x wall. Its grown
// footprint is [-2450, 2450] on both axes; its waypoints are (+-3300, +-3300).
Building square(std::int32_t door = 0) {
    return Building{Kind::smithy, 0, Point{0, 0}, 2000, 2000, door};
}

NavMap one_square(std::int32_t door = 0) {
    return NavMap(std::vector<Building>{square(door)});
}

// ---- Town layout ----

TEST(TownLayout, GrowsOneHallPerGuildUpToThree) {
    struct Case {
        std::int32_t guilds;
        std::size_t buildings;
    };
    for (Case c : {Case{0, 3}, Case{1, 4}, Case{2, 5}, Case{3, 6}, Case{4, 6}, Case{-1, 3}}) {
        Kingdom k;
        k.guilds = c.guilds;
        EXPECT_EQ(town_layout(k).size(), c.buildings) << "guilds " << c.guilds;
    }
}

TEST(TownLayout, BuildingsStandAroundThePalaceWithDoorsFacingIt) {
    Kingdom k;
    k.palace = Point{1000, -2000};
    k.guilds = 3;
    const std::vector<Building> expected = {
        {Kind::smithy, 0, {-13000, -2000}, 3000, 3000, 0},
        {Kind::tavern, 0, {-11000, -13000}, 4000, 5000, 0},
        {Kind::town_hall, 0, {1000, 10000}, 7000, 4000, 3},
        {Kind::guild, 0, {15000, -9000}, 4000, 5000, 2},
        {Kind::guild, 1, {15000, 5000}, 4000, 5000, 2},
        {Kind::guild, 2, {1000, -16000}, 5000, 4000, 1},
    };
    EXPECT_EQ(town_layout(k), expected);
}

TEST(Building, DoorPointsAndOffsetsForEachWall) {
    struct Case {
        std::int32_t door;
        Point inner, outer, probe;
        std::int64_t along, across;
    };
    // Centre (10000, 20000), 6000 wide, 4000 deep.
    const Case cases[] = {
        {0, {11800, 20000}, {14200, 20000}, {15000, 19000}, 2000, 1000},
        {1, {10000, 20800}, {10000, 23200}, {9000, 21000}, -1000, 1000},
        {2, {8200, 20000}, {5800, 20000}, {6000, 20500}, 1000, 500},
        {3, {10000, 19200}, {10000, 16800}, {10100, 18000}, 0, 100},
    };
    for (const Case& c : cases) {
        const Building b{Kind::tavern, 0, {10000, 20000}, 3000, 2000, c.door};
        EXPECT_EQ(b.inner_door(), c.inner) << "door " << c.door;
        EXPECT_EQ(b.outer_door(), c.outer) << "door " << c.door;
        std::int64_t along = 99, across = 99;
        b.door_offset(c.probe, along, across);
        EXPECT_EQ(along, c.along) << "door " << c.door;
        EXPECT_EQ(across, c.across) << "door " << c.door;
    }
}

TEST(Building, ContainsOnlyStrictlyInside) {
    const Building b = square();
    EXPECT_TRUE(b.contains({0, 0}));
    EXPECT_TRUE(b.contains({1999, -1999}));
    EXPECT_FALSE(b.contains({2000, 0}));
    EXPECT_FALSE(b.contains({0, -2000}));
}

// ---- Walls ----

TEST(NavMapBlocked, WallBandsAreNineHundredThickWithADoorGap) {
    struct Case {
        std::int32_t door;
        Point p;
        bool blocked;
    };
    const Case cases[] = {
        {0, {0, 0}, false},            // the inside away from the walls is open
        {0, {-2449, 0}, true},         // 449 outside the -x wall
        {0, {-2450, 0}, false},        // 450 outside
        {0, {-1551, 0}, true},         // 449 inside
        {0, {-1550, 0}, false},        // 450 inside
        {0, {0, 2449}, true},          // the +y wall, no door there
        {0, {2000, 2449}, true},       // the band reaches 450 past the corner
        {0, {2000, 2450}, false},
        {0, {2000, 2000}, true},       // corner
        {0, {2000, 499}, false},       // door gap, lateral offset 499
        {0, {2000, -499}, false},
        {0, {2000, 500}, true},        // 500: the door's jamb
        {0, {2449, 0}, false},         // anywhere across the wall's thickness
        {0, {1551, 0}, false},
        {0, {-2000, 0}, true},         // the gap is only on the door's side
        {1, {499, 2000}, false},       // door on the +y wall
        {1, {500, 2000}, true},
        {1, {0, -2000}, true},
        {1, {2000, 0}, true},
        {2, {-2000, 0}, false},
        {2, {2000, 0}, true},
        {3, {0, -2000}, false},
        {3, {0, 2000}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(one_square(c.door).blocked(c.p), c.blocked)
            << "door " << c.door << " at (" << c.p.x << ", " << c.p.y << ")";
    }
}

TEST(NavMapBlocked, AnotherBuildingsDoorDoesNotOpenAWall) {
    // B's door gap overlaps A's -x wall band.
    const Building a = square(0);
    const Building b{Kind::guild, 0, {-4400, 0}, 2000, 2000, 0};
    EXPECT_TRUE(NavMap({a, b}).blocked({-2200, 0}));
    EXPECT_TRUE(NavMap({b, a}).blocked({-2200, 0}));
    EXPECT_FALSE(NavMap().blocked({-2000, 0}));
}

// ---- Segment against rectangle ----

TEST(SegmentHitsRect, OnlyTheInteriorCounts) {
    const Rect r{0, 10, 0, 10};
    struct Case {
        Point a, b;
        bool hit;
        std::int64_t num, den;  // entry fraction on a hit
    };
    const Case cases[] = {
        {{-5, 5}, {15, 5}, true, 1, 4},     // crosses the interior
        {{15, 5}, {-5, 5}, true, 1, 4},     // the other way
        {{2, 2}, {8, 8}, true, 0, 1},       // wholly inside
        {{5, 5}, {20, 5}, true, 0, 1},      // starts inside
        {{-5, 5}, {0, 5}, false, 0, 0},     // ends on the edge
        {{0, -5}, {0, 15}, false, 0, 0},    // runs along an edge
        {{-5, 10}, {15, 10}, false, 0, 0},  // runs along the top edge
        {{-5, 5}, {5, -5}, false, 0, 0},    // touches the corner only
        {{-5, 20}, {15, 20}, false, 0, 0},  // parallel outside
        {{-5, -5}, {-1, 20}, false, 0, 0},  // passes beside it
    };
    for (const Case& c : cases) {
        Fraction t{-7, 7};
        EXPECT_EQ(segment_hits_rect(c.a, c.b, r, &t), c.hit)
            << "(" << c.a.x << ", " << c.a.y << ") to (" << c.b.x << ", " << c.b.y << ")";
        if (c.hit) {
            EXPECT_GT(t.den, 0);
            EXPECT_EQ(t.num * c.den, c.num * t.den);
        } else {
            EXPECT_EQ(t.num, -7);  // untouched on a miss
        }
    }
}

TEST(SegmentHitsRect, ExactAtTheEdgesOfTheCoordinateRange) {
    // Positions reach the bot's map from a server's messages and may lie anywhere
    // in the 32-bit range: the differences then need 33 bits and the cross
    // products 64, still compared exactly.
    constexpr std::int32_t lo = INT32_MIN;
    constexpr std::int32_t hi = INT32_MAX;
    constexpr std::int64_t half = std::int64_t{1} << 31;
    constexpr std::int64_t span = std::int64_t{hi} - lo;  // 2^32 - 1
    struct Case {
        Point a, b;
        Rect r;
        bool hit;
        std::int64_t num, den;  // entry fraction on a hit
    };
    const Case cases[] = {
        // Across the whole range through a small square: enters 2^31 - 10 along.
        {{lo, 0}, {hi, 0}, {-10, 10, -10, 10}, true, half - 10, span},
        {{hi, 0}, {lo, 0}, {-10, 10, -10, 10}, true, half - 11, span},
        {{lo, lo}, {hi, hi}, {-10, 10, -10, 10}, true, half - 10, span},
        // The diagonal y = x passes just inside [1, 3] x [-3, 2]...
        {{lo, lo}, {hi, hi}, {1, 3, -3, 2}, true, half + 1, span},
        // ...and only touches the corner (1, 1) of [1, 3] x [-3, 1].
        {{lo, lo}, {hi, hi}, {1, 3, -3, 1}, false, 0, 0},
        {{lo, 10}, {hi, 10}, {-10, 10, -10, 10}, false, 0, 0},  // along the top edge
        {{lo, 11}, {hi, 11}, {-10, 10, -10, 10}, false, 0, 0},  // just above it
        // Rectangles reaching past every coordinate.
        {{0, -20}, {0, 20}, {INT64_MIN, INT64_MAX, -10, 10}, true, 1, 4},
        {{lo, lo}, {hi, hi}, {INT64_MIN, INT64_MAX, INT64_MIN, INT64_MAX}, true, 0, 1},
        {{lo, lo}, {hi, hi}, {INT64_MIN, lo, INT64_MIN, INT64_MAX}, false, 0, 0},  // only its edge at x = lo
        {{lo, 0}, {hi, 0}, {std::int64_t{hi} + 1, INT64_MAX, -10, 10}, false, 0, 0},
    };
    for (const Case& c : cases) {
        Fraction t{-7, 7};
        EXPECT_EQ(segment_hits_rect(c.a, c.b, c.r, &t), c.hit)
            << "(" << c.a.x << ", " << c.a.y << ") to (" << c.b.x << ", " << c.b.y << ") rect " << c.r.xmin << ".."
            << c.r.xmax << " x " << c.r.ymin << ".." << c.r.ymax;
        if (c.hit) {
            ASSERT_GT(t.den, 0);
            // Compared as products in 128 bits: both fractions have 32-bit terms.
            EXPECT_EQ(static_cast<__int128>(t.num) * c.den, static_cast<__int128>(c.num) * t.den)
                << t.num << " / " << t.den;
        }
    }
}

// ---- The waypoint graph ----

TEST(NavMapGraph, CornersInsideAnotherFootprintAreDroppedAndBlockedLegsHaveNoEdge) {
    // B stands so close to A that A's two +x corners fall inside B's grown footprint.
    const Building a{Kind::smithy, 0, {0, 0}, 1000, 1000, 0};
    const Building b{Kind::tavern, 0, {3000, 0}, 1000, 3000, 0};
    const NavMap nav({a, b});
    const std::vector<Point> expected = {{-2300, -2300}, {-2300, 2300}, {700, -4300},
                                         {5300, -4300},  {5300, 4300},  {700, 4300}};
    ASSERT_EQ(nav.waypoints, expected);
    ASSERT_EQ(nav.dist.size(), 36u);
    auto d = [&](std::size_t i, std::size_t j) { return nav.dist[i * 6 + j]; };
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(d(i, i), -1);
    EXPECT_EQ(d(0, 1), 4600);
    EXPECT_EQ(d(1, 0), 4600);
    EXPECT_EQ(d(0, 2), 3605);  // sqrt(3000^2 + 2000^2) rounded down
    EXPECT_EQ(d(0, 4), -1);    // straight through both buildings
    EXPECT_EQ(d(2, 5), -1);    // through A
    EXPECT_EQ(d(2, 3), 4600);
    EXPECT_TRUE(nav.paths.empty());
}

TEST(NavMapSight, IgnoresOnlyTheBuildingTheStartIsIn) {
    const NavMap nav = one_square();
    EXPECT_FALSE(nav.line_of_sight({-5000, 0}, {5000, 0}, false));
    EXPECT_FALSE(nav.line_of_sight({-5000, 0}, {5000, 0}, true));
    EXPECT_FALSE(nav.line_of_sight({0, 0}, {5000, 0}, false));
    EXPECT_TRUE(nav.line_of_sight({0, 0}, {5000, 0}, true));
    EXPECT_TRUE(nav.line_of_sight({-5000, 2450}, {5000, 2450}, false));  // along the footprint's edge
    EXPECT_EQ(nav.building_at({0, 0}), &nav.buildings[0]);
    EXPECT_EQ(nav.building_at({2000, 0}), nullptr);
}

// ---- Path search ----

TEST(NavMapFindPath, LooksAheadEightTiles) {
    const NavMap nav = one_square();
    const Point goal{10000, 0};
    struct Case {
        Point from;
        bool searches;
    };
    const Case cases[] = {
        {{-7450, 0}, true},    // enters the footprint 5 tiles ahead
        {{-10450, 0}, true},   // exactly 8 tiles ahead
        {{-10451, 0}, false},  // one milli-tile beyond the look-ahead
        {{-12450, 0}, false},  // 10 tiles ahead
    };
    for (const Case& c : cases) {
        const Point next = nav.find_path(c.from, goal);
        if (c.searches) {
            EXPECT_EQ(next, (Point{-3300, -3300})) << c.from.x;
        } else {
            EXPECT_EQ(next, goal) << c.from.x;
        }
    }
    // A goal in plain sight 20 tiles away, no building on the way.
    EXPECT_EQ(nav.find_path({-10000, 10000}, {10000, 10000}), (Point{10000, 10000}));
    // Nothing to avoid at all.
    EXPECT_EQ(NavMap().find_path({-7450, 0}, goal), goal);
}

TEST(NavMapFindPath, EqualRoutesGoByTheLowestWaypoint) {
    // Both ways round are 19370 long; the search expands waypoint 0 first.
    const NavMap nav = one_square();
    EXPECT_EQ(nav.find_path({-7450, 0}, {10000, 0}), (Point{-3300, -3300}));
    // Moving the goal up a little makes the top route shorter.
    EXPECT_EQ(nav.find_path({-7450, 0}, {10000, 1000}), (Point{-3300, 3300}));
    // From a waypoint the route continues with the next one.
    EXPECT_EQ(nav.find_path({-3300, -3300}, {10000, 0}), (Point{3300, -3300}));
}

TEST(NavMapFindPath, EnclosedGoalAndStartInsideGiveTheGoal) {
    const NavMap nav = one_square();
    // The goal lies inside the footprint: no clear leg reaches it.
    EXPECT_EQ(nav.find_path({-7450, 0}, {0, 0}), (Point{0, 0}));
    // Starting inside a footprint, that building does not block the way out.
    EXPECT_EQ(nav.find_path({-2000, 0}, {10000, 0}), (Point{10000, 0}));
}

TEST(NavMapFindPath, FarEndsOfTheCoordinateRange) {
    const NavMap nav = one_square();
    constexpr std::int32_t lo = INT32_MIN;
    constexpr std::int32_t hi = INT32_MAX;
    // The square lies 2^31 ahead: far beyond the look-ahead.
    EXPECT_EQ(nav.find_path({lo, 0}, {hi, 0}), (Point{hi, 0}));
    EXPECT_EQ(nav.find_path({lo, lo}, {hi, hi}), (Point{hi, hi}));
    // Right in front of it with the goal at the far end: both ways round are
    // equally long, so the lowest waypoint.
    EXPECT_EQ(nav.find_path({-7450, 0}, {hi, 0}), (Point{-3300, -3300}));
    EXPECT_EQ(nav.find_path({7450, 0}, {lo, 0}), (Point{3300, -3300}));
}

TEST(NavMapCache, ReusesTheRouteWhileTheGoalStaysWithinOneTile) {
    NavMap nav = one_square();
    const Point from{-7450, 0};
    EXPECT_EQ(nav.next_waypoint(from, {10000, 0}, 7), (Point{-3300, -3300}));
    ASSERT_EQ(nav.paths.count(7), 1u);
    EXPECT_EQ(nav.paths.at(7).target, (Point{10000, 0}));
    // Goal moved by exactly 1000: the cached bottom route is kept although the
    // top one is now shorter.
    EXPECT_EQ(nav.next_waypoint(from, {10000, 1000}, 7), (Point{-3300, -3300}));
    // Moved by 1001: searched again.
    EXPECT_EQ(nav.next_waypoint(from, {10000, 1001}, 7), (Point{-3300, 3300}));
    EXPECT_EQ(nav.paths.at(7).target, (Point{10000, 1001}));
    // Key 0 never caches.
    EXPECT_EQ(nav.next_waypoint(from, {10000, 0}, 0), (Point{-3300, -3300}));
    EXPECT_EQ(nav.paths.size(), 1u);
}

TEST(NavMapCache, ArrivingAtTheWaypointOrHeadingStraightRefreshesTheEntry) {
    NavMap nav = one_square();
    EXPECT_EQ(nav.next_waypoint({-7450, 0}, {10000, 0}, 3), (Point{-3300, -3300}));
    // Standing on the cached waypoint: searched again from here.
    EXPECT_EQ(nav.next_waypoint({-3300, -3300}, {10000, 0}, 3), (Point{3300, -3300}));
    EXPECT_EQ(nav.paths.at(3).next, (Point{3300, -3300}));
    // A clear straight line to the goal drops the entry.
    EXPECT_EQ(nav.next_waypoint({3300, -3300}, {10000, 0}, 3), (Point{10000, 0}));
    EXPECT_TRUE(nav.paths.empty());
    // Another mover's entry is its own.
    nav.next_waypoint({-7450, 0}, {10000, 0}, 4);
    nav.next_waypoint({-7450, 0}, {10000, 1001}, 5);
    EXPECT_EQ(nav.paths.at(4).next, (Point{-3300, -3300}));
    EXPECT_EQ(nav.paths.at(5).next, (Point{-3300, 3300}));
}

// ---- Routed steps ----

TEST(NavMapStep, WithoutBuildingsStepsStraight) {
    NavMap nav;
    EXPECT_EQ(nav.step({0, 0}, {1000, 0}, 400, 1), (Point{400, 0}));
    EXPECT_EQ(nav.step({0, 0}, {100, 0}, 400, 1), (Point{100, 0}));
    EXPECT_TRUE(nav.paths.empty());
}

TEST(NavMapStep, EntersThroughTheDoorOnlyFromRightInFrontOfIt) {
    // Door on the +x wall: inner point (800, 0), outer point (3200, 0).
    struct Case {
        Point from;
        Point expected;
    };
    const Case cases[] = {
        {{3000, 250}, {2851, 234}},  // across 250, along 1000: straight for the inner point
        {{3000, 251}, {3093, 134}},  // across 251: first to the outer point
        {{3450, 200}, {3301, 189}},  // along 1450
        {{3451, 200}, {3334, 107}},  // along 1451
    };
    for (const Case& c : cases) {
        NavMap nav = one_square();
        EXPECT_EQ(nav.step(c.from, {0, 0}, 150, 1), c.expected) << c.from.x << ", " << c.from.y;
    }
}

TEST(NavMapStep, LeavesABuildingThroughItsDoor) {
    NavMap nav = one_square();
    // Deep inside and off the door's line: toward the inner door point (800, 0).
    EXPECT_EQ(nav.step({-1000, 1000}, {10000, 0}, 150, 1), (Point{-869, 928}));
    // On the door's line: toward the outer door point.
    EXPECT_EQ(nav.step({0, 0}, {10000, 0}, 150, 1), (Point{150, 0}));
    // Goal in the same building: straight at it.
    EXPECT_EQ(nav.step({0, 0}, {0, 1000}, 150, 1), (Point{0, 150}));
}

TEST(NavMapStep, FromTheDoorwayOutThroughTheDoorBeforeRoutingOn) {
    // Door on the +x wall: the gap runs through the wall from x = 1550 to 2450, the outer
    // door point is (3200, 0). The goal lies behind the building: the route from the
    // doorway must not cut back through it.
    const Point goal{-10000, 0};
    const Point outer{3200, 0};
    for (Point from : {Point{2000, 0}, Point{2300, 300}, Point{1700, -400}, Point{2449, 499}}) {
        NavMap nav = one_square();
        EXPECT_EQ(nav.step(from, goal, 150, 1), step_toward(from, outer, 150)) << from.x << ", " << from.y;
        EXPECT_TRUE(nav.paths.empty());
    }
    // A goal in the same doorway or inside is reached from the doorway directly or by the
    // inner door point.
    NavMap nav = one_square();
    EXPECT_EQ(nav.step({2300, 300}, {1800, -300}, 150, 1), step_toward({2300, 300}, {1800, -300}, 150));
    EXPECT_EQ(nav.step({2300, 300}, {-1000, 1000}, 150, 1), step_toward({2300, 300}, {800, 0}, 150));
}

TEST(NavMapStep, OutOfAWallByTheShortestWayAndUpToAWallGoal) {
    const Point far{10000, 10000};
    struct Case {
        Point from, heading;
    };
    const Case cases[] = {
        {{0, 2100}, {0, 2450}},    // outer half of the +y wall: out
        {{0, 1900}, {0, 1550}},    // inner half: in
        {{-2300, 0}, {-2450, 0}},  // the -x wall
        {{2100, 2300}, {2100, 2450}},  // a corner: the nearer side
    };
    for (const Case& c : cases) {
        NavMap nav = one_square();
        EXPECT_EQ(nav.step(c.from, far, 150, 1), step_toward(c.from, c.heading, 150)) << c.from.x << ", " << c.from.y;
    }
    // A goal in a wall is stood for by the nearest place clear of it.
    NavMap nav = one_square();
    Point p{-5000, 300};
    for (int i = 0; i < 100; ++i) p = nav.step(p, {-2200, 300}, 150, 1);
    EXPECT_EQ(p, (Point{-2450, 300}));
}

TEST(NavMapStep, WalksRoundAndIntoTheTownWithoutEnteringAWall) {
    Kingdom k;
    k.guilds = 3;
    NavMap nav(town_layout(k));
    struct Case {
        Point from, to;
    };
    const Case cases[] = {
        {{0, 0}, {-12000, -11000}},      // palace to the middle of the tavern
        {{-12000, -11000}, {30000, 0}},  // out of the tavern and across the town
        {{-14000, -13000}, {30000, 0}},  // from a tavern corner: first in line with the door
        {{25000, 1000}, {-25000, 0}},    // straight through the town's middle
        {{0, 30000}, {0, -14000}},       // into the third guild hall past the town hall
    };
    for (const Case& c : cases) {
        Point p = c.from;
        int ticks = 0;
        while (!(p == c.to) && ticks < 2000) {
            const Point next = nav.step(p, c.to, 150, 9);
            ASSERT_FALSE(nav.blocked(next) && !nav.blocked(p)) << "walked into a wall at " << next.x << ", " << next.y;
            ASSERT_FALSE(next == p) << "stuck at " << p.x << ", " << p.y;
            p = next;
            ++ticks;
        }
        EXPECT_EQ(p, c.to) << "from " << c.from.x << ", " << c.from.y;
    }
}

// ---- Sliding ----

TEST(NavMapSlide, TriesFullThenAlongXThenAlongY) {
    const NavMap nav = one_square();
    struct Case {
        Point from;
        std::int32_t dx, dy;
        Point expected;
    };
    const Case cases[] = {
        {{-5000, 0}, 150, 150, {-4850, 150}},    // open ground
        {{1000, -2500}, 150, 150, {1150, -2500}},  // into the -y wall: along x only
        {{-2500, 1000}, 150, 150, {-2500, 1150}},  // into the -x wall: along y only
        {{-2500, -2500}, 150, 150, {-2350, -2500}},  // at a corner both are free: x first
        {{-2500, 0}, 150, 0, {-2500, 0}},        // head-on: stays
        {{-5000, 0}, 0, 0, {-5000, 0}},          // no move
        {{-2000, 0}, 150, 0, {-1850, 0}},        // inside a wall band: may move on
        {{2500, 0}, -150, 0, {2350, 0}},         // through the door gap
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nav.slide(c.from, c.dx, c.dy), c.expected) << c.from.x << ", " << c.from.y;
    }
}

TEST(NavMapSlide, StopsAtTheEdgeOfTheCoordinateRange) {
    const NavMap nav = one_square();
    struct Case {
        Point from;
        std::int32_t dx, dy;
        Point expected;
    };
    const Case cases[] = {
        {{INT32_MAX - 100, 0}, 150, 0, {INT32_MAX, 0}},
        {{INT32_MIN + 100, INT32_MIN + 100}, -150, -150, {INT32_MIN, INT32_MIN}},
        {{INT32_MAX, INT32_MAX}, 150, 150, {INT32_MAX, INT32_MAX}},
        {{0, INT32_MIN}, INT32_MIN, INT32_MIN, {INT32_MIN, INT32_MIN}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nav.slide(c.from, c.dx, c.dy), c.expected) << c.from.x << ", " << c.from.y;
    }
}

TEST(NavMapStep, AnyPositionsAndSpeedsFromAServerAreSafe) {
    // The bot builds its map from a mirrored kingdom and steps with mirrored
    // settings: nothing in them may overflow or divide by zero (the sanitizers
    // stop this test at the first fault).
    constexpr std::int32_t lo = INT32_MIN;
    constexpr std::int32_t hi = INT32_MAX;
    const Point points[] = {{lo, lo}, {hi, hi}, {lo, hi}, {0, 0}, {hi, 0}, {-12000, -11000}, {hi - 5000, lo + 3000}};
    const std::int32_t speeds[] = {150, 0, -150, hi, lo};
    for (Point palace : {Point{0, 0}, Point{hi, lo}, Point{lo + 5000, hi - 5000}}) {
        Kingdom k;
        k.palace = palace;
        k.guilds = 3;
        NavMap nav(town_layout(k));
        for (Point from : points) {
            for (Point to : points) {
                for (std::int32_t speed : speeds) {
                    const Point next = nav.step(from, to, speed, 1);
                    if (from == to) {
                        EXPECT_EQ(next, from) << "speed " << speed;
                    }
                    nav.slide(from, to.x, to.y);
                }
            }
        }
    }
    // A negative step toward the point the mover stands on keeps it there.
    NavMap open;
    EXPECT_EQ(open.step({5, 5}, {5, 5}, -150, 1), (Point{5, 5}));
}

// ---- The game's map ----

TEST(GameNavigation, BuiltByTheFirstStepAndRebuiltOnlyWhenTheTownChanges) {
    Game game(Rules{}, 11);
    NavMap& nav = GameAccess::nav(game);
    EXPECT_TRUE(nav.buildings.empty());
    game.step();
    EXPECT_EQ(nav.buildings, town_layout(game.world().kingdom));
    ASSERT_EQ(nav.buildings.size(), 3u);
    nav.paths[42] = NavMap::PathStep{{1, 2}, {3, 4}};
    game.step();
    EXPECT_EQ(nav.paths.count(42), 1u);  // unchanged town: the cache survives
    ASSERT_TRUE(game.build(static_cast<std::int32_t>(BuildingKind::guild)));
    game.step();
    EXPECT_EQ(nav.buildings.size(), 4u);
    EXPECT_EQ(nav.buildings.back().kind, Building::Kind::guild);
    EXPECT_EQ(nav.paths.count(42), 0u);  // a new map starts with an empty cache
}

}  // namespace
}  // namespace vh
