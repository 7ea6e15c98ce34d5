// The admission policy as a pure function: which of the refusals applies to a Hello, in
// which order, and when a ruler's Hello waits or a new hero takes over another.
#include "net/admission.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vh::net {
namespace {

// The request keeps JoinRequest's defaults except for what `set` changes, so each table row shows
// just the fields it is about. An empty std::function tests false, which makes a bare ruler() a
// plain first-time request.
JoinRequest ruler(const std::function<void(JoinRequest&)>& set = {}) {
    JoinRequest r;
    r.role = Role::ruler;
    if (set) set(r);
    return r;
}

JoinRequest hero(const std::function<void(JoinRequest&)>& set = {}) {
    JoinRequest r;
    r.role = Role::hero;
    if (set) set(r);
    return r;
}

// Shared by the requests and the expected texts: a refusal past this bound is the bound's own text
// followed by a hint on when to try again.
const std::string Bound = "too many new heroes from this address";

// Rows that set several flags at once pin the order of the checks: for a new hero, version comes
// first, then game over, seats, address and the new-hero bound. A rejoining hero skips game over,
// seats and bound, but not the address check.
TEST(Admission, EachRefusalItsOrderAndWhatARejoinSkips) {
    struct Case {
        const char* what;
        JoinRequest request;
        Admission admission;
        std::string refusal;
        // Rows that leave this out expect 0, meaning no hero is taken over.
        int32_t take_over = 0;
    };
    const Case cases[] = {
        {"another protocol version, whatever else holds",
         hero([](JoinRequest& r) { r.version = 3, r.game_over = r.seats_full = r.address_full = true; }),
         Admission::refuse, "this server speaks protocol version 4, the client 3; update both to the same build"},
        {"a ruler for an empty seat", ruler(), Admission::seat, ""},
        {"a ruler while one sits", ruler([](JoinRequest& r) { r.ruler_seated = true; }), Admission::refuse,
         "this game already has a ruler"},
        {"a ruler from the sitting ruler's address",
         ruler([](JoinRequest& r) { r.ruler_seated = r.from_ruler_address = true; }), Admission::wait_for_ruler, ""},
        {"the ruler back by token while its old connection sits",
         ruler([](JoinRequest& r) { r.ruler_seated = r.rejoin = true; }), Admission::seat, ""},
        {"a ruler while a lost ruler's seat is kept",
         ruler([](JoinRequest& r) { r.ruler_seat_held_ns = 2'500'000'000; }), Admission::refuse,
         "the ruler's seat is kept for the ruler who just left; try again in 3 s"},
        {"the lost ruler back by token", ruler([](JoinRequest& r) { r.ruler_seat_held_ns = 1, r.rejoin = true; }),
         Admission::seat, ""},
        {"a ruler is held back by no hero bound", ruler([](JoinRequest& r) {
             // Every limit that would refuse a new hero is set here, and the ruler is still
             // seated.
             r.game_over = r.seats_full = r.address_full = true;
             r.new_hero_bound = Bound;
         }),
         Admission::seat, ""},
        {"a new hero", hero(), Admission::seat, ""},
        {"a new hero after the game", hero([](JoinRequest& r) { r.game_over = r.seats_full = true; }),
         Admission::refuse, "this game is over"},
        {"a new hero with every seat taken", hero([](JoinRequest& r) { r.seats_full = r.address_full = true; }),
         Admission::refuse, "every seat is taken; try again when a player leaves"},
        {"a new hero from a full address", hero([](JoinRequest& r) {
             // Both limits apply, and the text expected is the address one, so the address must be
             // checked before the bound.
             r.address_full = true;
             r.new_hero_bound = Bound;
         }),
         Admission::refuse, "too many players from this address; try again when one of them leaves"},
        {"a new hero past a bound with nobody to take over yet", hero([](JoinRequest& r) {
             // No hero is offered for take-over, so the request is refused with the wait rounded
             // up: 41.2 s becomes 42 s.
             r.new_hero_bound = Bound;
             r.new_hero_in_ns = 41'200'000'000;
         }),
         Admission::refuse, Bound + "; try again in 42 s"},
        {"a new hero past a bound that waits on a player leaving",
         hero([](JoinRequest& r) { r.new_hero_bound = "this game is full"; }), Admission::refuse,
         "this game is full; try again when a player leaves"},
        {"a new hero from a full address, one of whose connections has gone quiet", hero([](JoinRequest& r) {
             // The usual address refusal stays whole and the quiet connection's time is added in
             // parentheses, 12.5 s rounded up to 13 s.
             r.address_full = true;
             r.address_frees_in_ns = 12'500'000'000;
         }),
         Admission::refuse,
         "too many players from this address; try again when one of them leaves (one that has gone quiet is let "
         "go in 13 s)"},
        {"a new hero past a bound takes over a hero nobody plays", hero([](JoinRequest& r) {
             // A hero to take over wins over the remaining wait: the 5 ns are ignored, the refusal
             // is empty and hero 9 is handed on.
             r.new_hero_bound = Bound;
             r.hero_to_take_over = 9;
             r.new_hero_in_ns = 5;
         }),
         Admission::seat, "", 9},
        {"a hero back by token after the game, with every seat taken, past a bound", hero([](JoinRequest& r) {
             // Hero 9 is on offer, yet the row expects take_over 0: a hero returning by token must
             // not displace another.
             r.rejoin = r.game_over = r.seats_full = true;
             r.new_hero_bound = Bound;
             r.hero_to_take_over = 9;
         }),
         Admission::seat, ""},
        {"a hero back by token still counts for its address",
         hero([](JoinRequest& r) { r.rejoin = r.address_full = true; }), Admission::refuse,
         "too many players from this address; try again when one of them leaves"},
    };
    for (const Case& c : cases) {
        // All three results are compared for every row, so a seated or waiting request must also
        // carry an empty refusal.
        const AdmissionDecision d = admit(c.request);
        EXPECT_EQ(d.admission, c.admission) << c.what;
        EXPECT_EQ(d.refusal, c.refusal) << c.what;
        EXPECT_EQ(d.take_over, c.take_over) << c.what;
    }
}

// Rounding up keeps a player from being told to return too early. A single nanosecond gives 1 s,
// an exact second stays 1 s, and one nanosecond more gives 2 s.
TEST(Admission, RefusalsSayWhenInWholeSecondsRoundedUp) {
    EXPECT_EQ(try_again_in(1), "try again in 1 s");
    EXPECT_EQ(try_again_in(1'000'000'000), "try again in 1 s");
    EXPECT_EQ(try_again_in(1'000'000'001), "try again in 2 s");
    EXPECT_EQ(held_seat_text(129'500'000'000),
              "the ruler's seat is kept for the ruler who just left; try again in 130 s");
    // 12.1 s tells rounding up from rounding to nearest, which would give 12.
    EXPECT_EQ(quiet_ruler_text(12'100'000'000),
              "this game already has a ruler, but its connection has gone quiet; try again in 13 s");
}

}  // namespace
}  // namespace vh::net
