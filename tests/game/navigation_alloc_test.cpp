// Path search and routed steps run for every mover every tick: once a mover has
// set out, its steps must not allocate. Own program, since it counts every
// allocation of the process.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "game/navigation.h"
#include "game/world.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vh {
namespace {

NavMap full_town() {
    Kingdom k;
    k.guilds = 3;
    return NavMap(town_layout(k));
}

TEST(NavigationAllocation, SearchesAndCachedStepsDoNotAllocate) {
    NavMap nav = full_town();
    // Round the smithy once, then straight on: one detour.
    const Point from{-20000, 0};
    const Point to{-5000, 0};
    ASSERT_NE(nav.find_path(from, to), to);  // a real search around the smithy

    const long before = g_allocations.load();
    for (int i = 0; i < 100; ++i) nav.find_path(from, to);
    EXPECT_EQ(g_allocations.load() - before, 0);

    // The first routed step stores the mover's entry; the rest of the detour only
    // updates it in place, and the straight leg drops it.
    Point p = nav.step(from, to, 150, 7);
    ASSERT_EQ(nav.paths.count(7), 1u);
    const long walking = g_allocations.load();
    int ticks = 0;
    while (!(p == to) && ticks < 1000) {
        p = nav.step(p, to, 150, 7);
        ++ticks;
    }
    EXPECT_EQ(p, to);
    EXPECT_EQ(g_allocations.load() - walking, 0);
}

TEST(NavigationAllocation, TheTownLayoutCheckDoesNotAllocate) {
    Kingdom k;
    k.guilds = 2;
    Building buf[MaxTownBuildings];
    const long before = g_allocations.load();
    EXPECT_EQ(town_layout(k, buf), 5u);
    EXPECT_EQ(g_allocations.load() - before, 0);
}

}  // namespace
}  // namespace vh
