#pragma once
// Invariants every world keeps, whatever happened in it. Usage:
//   EXPECT_TRUE(vh::world_invariants(game.world()));
//   vh::ChronicleWatch watch;  ...  EXPECT_TRUE(watch.check(game.world()));

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "game/world.h"

namespace vh {

// Coordinates stay a few hundred tiles from the palace; this bound is far beyond that.
inline constexpr int32_t SanePositionLimit = 1'000'000;

inline testing::AssertionResult world_invariants(const World& w) {
    auto fail = [](const std::string& why) { return testing::AssertionFailure() << why; };
    auto sane = [](Point p) { return std::abs(int64_t{p.x}) <= SanePositionLimit && std::abs(int64_t{p.y}) <= SanePositionLimit; };

    int64_t open = 0;
    for (const Bounty& b : w.board.bounties)
        if (b.status == BountyStatus::open) open += b.reward;
    if (w.kingdom.escrow != open)
        return fail("escrow " + std::to_string(w.kingdom.escrow) + " but open rewards add up to " + std::to_string(open));
    if (w.kingdom.morale < 0 || w.kingdom.morale > 100) return fail("morale " + std::to_string(w.kingdom.morale));

    // Heroes are never removed, so their ids run 1, 2, 3, ...
    for (size_t i = 0; i < w.heroes.size(); ++i) {
        const Hero& h = w.heroes[i];
        if (h.id != static_cast<int32_t>(i + 1)) return fail("hero at index " + std::to_string(i) + " has id " + std::to_string(h.id));
        if (!sane(h.pos)) return fail("hero " + std::to_string(h.id) + " far outside the map");
    }
    // Bounties keep the order of posting, and only settled ones beyond the kept history
    // leave: ids grow, stay below next_id, and the board stays within its two bounds.
    int32_t last_bounty = 0;
    size_t open_bounties = 0;
    for (const Bounty& b : w.board.bounties) {
        if (b.id <= last_bounty) return fail("bounty ids not strictly growing at id " + std::to_string(b.id));
        last_bounty = b.id;
        if (b.status == BountyStatus::open) ++open_bounties;
    }
    if (last_bounty >= w.board.next_id) return fail("board next_id out of step");
    if (open_bounties > MaxOpenBounties) return fail(std::to_string(open_bounties) + " open bounties");
    if (w.board.bounties.size() > MaxOpenBounties + SettledBountiesKept)
        return fail("the board holds " + std::to_string(w.board.bounties.size()) + " bounties");

    // Sites may lose merged guards, so their ids only grow and never repeat.
    int32_t last = 0;
    for (const Site& s : w.sites) {
        if (s.id <= last) return fail("site ids not strictly growing at id " + std::to_string(s.id));
        last = s.id;
        if (!sane(s.pos)) return fail("site " + std::to_string(s.id) + " far outside the map");
    }
    if (w.objective != 0 && !w.find_site(w.objective)) return fail("objective site missing");

    int64_t prev_tick = 0;
    for (const LogEntry& e : w.log) {
        if (e.tick < prev_tick || e.tick > w.tick) return fail("chronicle tick out of order: " + e.text);
        prev_tick = e.tick;
    }
    return testing::AssertionSuccess();
}

// Remembers the chronicle and checks that later worlds only appended to it.
class ChronicleWatch {
public:
    testing::AssertionResult check(const World& w) {
        if (w.log.size() < seen_.size()) return testing::AssertionFailure() << "chronicle shrank";
        for (size_t i = 0; i < seen_.size(); ++i)
            if (w.log[i].tick != seen_[i].tick || w.log[i].text != seen_[i].text)
                return testing::AssertionFailure() << "chronicle line " << i << " rewritten: " << w.log[i].text;
        seen_ = w.log;
        return testing::AssertionSuccess();
    }

private:
    std::vector<LogEntry> seen_;
};

}  // namespace vh
