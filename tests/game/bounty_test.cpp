/*
 * Checks bounties at three depths: the split of a reward into payouts, the board that holds
 * bounties, and their settlement in a game. The board records who signed on and the damage each
 * dealt; closing a bounty there returns payouts but moves no gold. Settlement then takes those
 * payouts, empties the escrow into the heroes' purses and the treasury, and adjusts morale. So a
 * test of the whole path posts through the game, resolves on the board and settles last.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/bounty.h"
#include "game/game.h"
#include "game_access.h"
#include "world_invariants.h"

namespace vh {
namespace {

// What a payout should be: the equal part and the part by damage are kept apart, so a wrong split
// shows even when the total is right.
struct Share {
    int32_t hero;
    int64_t even, damage;
};

// Compares in order, so payouts must come in the order of the participants. The ASSERT on the size
// ends this helper before the loop could index past a shorter list; the calling test goes on with
// its next case.
void expect_payouts(const std::vector<Payout>& got, const std::vector<Share>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].hero, want[i].hero) << what << " #" << i;
        EXPECT_EQ(got[i].even_share, want[i].even) << what << " #" << i;
        EXPECT_EQ(got[i].damage_share, want[i].damage) << what << " #" << i;
    }
}

// A third of the reward, rounded down, is divided equally among those who dealt damage, and the
// rest by damage. What rounding leaves goes into the damage share of the top hitter, the earlier
// one on a tie.
TEST(SplitReward, WorkedCases) {
    struct Case {
        const char* what;
        int64_t reward;
        std::vector<Participant> participants;
        std::vector<Share> payouts;
    };
    const Case cases[] = {
        // third 33, even 16 each; 67*30/40 = 50, 67*10/40 = 16; remainder 2 to the top.
        {"100 over 30/10/0", 100, {{1, 30, true}, {2, 10, true}, {3, 0, true}}, {{1, 16, 52}, {2, 16, 16}}},
        {"one payee takes all", 100, {{4, 7, true}}, {{4, 33, 67}}},
        // third 0; each damage share 0; the 1 left over goes to the first.
        {"1 over three equals", 1, {{1, 5, true}, {2, 5, true}, {3, 5, true}}, {{1, 0, 1}, {2, 0, 0}, {3, 0, 0}}},
        // third 33, even 11; 67*10/50 = 13, 67*20/50 = 26 twice; remainder 2 to the earlier top.
        {"tie for top", 100, {{1, 10, true}, {2, 20, true}, {3, 20, true}}, {{1, 11, 13}, {2, 11, 28}, {3, 11, 26}}},
        {"leaving keeps the share", 90, {{1, 10, false}, {2, 10, true}}, {{1, 15, 30}, {2, 15, 30}}},
        // third 300, even 150; 600*300/400 = 450, 600*100/400 = 150.
        {"beast 900 at 3:1", 900, {{1, 300, true}, {2, 100, true}}, {{1, 150, 450}, {2, 150, 150}}},
        {"zero reward", 0, {{1, 10, true}}, {}},
        {"negative reward", -5, {{1, 10, true}}, {}},
        {"nobody dealt damage", 100, {{1, 0, true}, {2, 0, false}}, {}},
        {"no participants", 100, {}, {}},
    };
    for (const Case& c : cases) expect_payouts(split_reward(c.reward, c.participants), c.payouts, c.what);
}

// Small rewards lose the most to rounding. For 7, the third is 2 and the even share 2/4 = 0; the
// other 5 split over 60 damage give 1, 0, 2 and 0, so the 4 left over go to hero 4, who hit
// hardest.
TEST(SplitReward, SharesAlwaysAddUpToTheReward) {
    const std::vector<Participant> ps = {{1, 17, true}, {2, 3, true}, {3, 0, true}, {4, 29, false}, {5, 11, true}};
    for (int64_t reward : {1, 2, 7, 99, 100, 101, 12345, 1000000}) {
        int64_t sum = 0;
        for (const Payout& p : split_reward(reward, ps)) sum += p.even_share + p.damage_share;
        EXPECT_EQ(sum, reward);
    }
}

// Three open bounties, two of them on site 7. The members are initialised in the order they are
// declared, so the board must stay above the ids and the posts must keep their order for the ids
// to be 1, 2 and 3.
class BoardTest : public testing::Test {
protected:
    BountyBoard board;
    int32_t a = board.post(1, 0, 7, "Slay X", 100, false, 3);
    int32_t b = board.post(1, 1, 8, "Clear Y", 50, false, 4);
    int32_t c = board.post(1, 0, 7, "Slay X again", 30, true, 5);
};

TEST_F(BoardTest, PostNumbersFromOneAndKeepsFields) {
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(board.next_id, 4);
    const Bounty* bb = board.find(b);
    ASSERT_NE(bb, nullptr);
    EXPECT_EQ(bb->kind, BountyKind::clear);
    EXPECT_EQ(bb->target, 8);
    EXPECT_EQ(bb->title, "Clear Y");
    EXPECT_EQ(bb->reward, 50);
    EXPECT_EQ(bb->posted, 4);
    EXPECT_EQ(bb->status, BountyStatus::open);
    EXPECT_TRUE(board.find(c)->objective);
    EXPECT_EQ(board.find(4), nullptr);
    EXPECT_EQ(board.find(0), nullptr);
}

TEST(BoardHistory, APostMakesRoomByTheOldestSettledBountiesOnly) {
    // Settled and open bounties interleaved: every third stays open, the last is settled.
    BountyBoard board;
    // With a limit of 2 this would give 7 posts: 3 and 6 stay open, 1, 2, 4, 5 and 7 are settled,
    // and 3, 5, 6 and 7 should remain.
    const int32_t n = static_cast<int32_t>(3 * SettledBountiesKept) + 1;
    for (int32_t i = 1; i <= n; ++i) {
        board.post(1, 0, 7, "Slay X", 1, false, i);
        // The status is set by hand after the post, so the last bounty is settled once no further
        // post can trim the list. Odd ids are completed and even ones cancelled, since both count
        // as settled.
        if (i % 3 != 0) board.find(i)->status = i % 2 ? BountyStatus::completed : BountyStatus::cancelled;
    }
    // Every open bounty stays; of the settled ones, the last posted.
    std::vector<int32_t> expected;
    size_t settled = 0;
    // Walks from the newest back, so that the limit is used up by the latest settled ones;
    // inserting at the front restores ascending ids.
    for (int32_t i = n; i >= 1; --i) {
        if (i % 3 == 0 || settled < SettledBountiesKept) expected.insert(expected.begin(), i);
        if (i % 3 != 0) ++settled;
    }
    std::vector<int32_t> ids;
    for (const Bounty& b : board.bounties) ids.push_back(b.id);
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(board.open_count(), static_cast<size_t>(n / 3));
    EXPECT_EQ(board.next_id, n + 1);
    // What left is gone for every operation.
    EXPECT_EQ(board.find(1), nullptr);
    EXPECT_FALSE(board.sign_on(1, 5));
    board.leave(1, 5);
    board.add_damage(1, 5, 10);
    EXPECT_TRUE(board.resolve(1).empty());
    EXPECT_TRUE(board.cancel(1, 25).empty());
}

TEST_F(BoardTest, OpenOnListsOpenBountiesOfASiteInOrder) {
    EXPECT_EQ(board.open_on(7), (std::vector<int32_t>{1, 3}));
    // Nobody signed on, so nothing is paid, yet the bounty closes and leaves the list.
    board.resolve(a);
    EXPECT_EQ(board.open_on(7), (std::vector<int32_t>{3}));
    EXPECT_TRUE(board.open_on(9).empty());
}

TEST_F(BoardTest, SignOnLeaveAndRejoinKeepDamage) {
    EXPECT_TRUE(board.sign_on(a, 5));
    EXPECT_TRUE(board.sign_on(a, 6));
    board.add_damage(a, 5, 40);
    board.leave(a, 5);
    board.add_damage(a, 5, 99);  // not counted while away
    Bounty* bounty = board.find(a);
    EXPECT_EQ(bounty->active_count(), 1);
    EXPECT_FALSE(bounty->find_participant(5)->active);
    EXPECT_EQ(bounty->find_participant(5)->damage, 40);
    EXPECT_TRUE(board.sign_on(a, 5));  // the same entry comes back
    EXPECT_EQ(bounty->participants.size(), 2u);
    EXPECT_EQ(bounty->find_participant(5)->damage, 40);
    EXPECT_TRUE(bounty->find_participant(5)->active);
    EXPECT_EQ(bounty->active_count(), 2);
    EXPECT_EQ(bounty->find_participant(9), nullptr);
}

// Zero, negative amounts, a hero who did not sign on and an unknown bounty all leave the tally at
// 0. After the resolve a second 8 is ignored too, so it stays 8, not 16.
TEST_F(BoardTest, DamageCountsOnlyPositiveAmountsOnOpenBounties) {
    board.sign_on(a, 5);
    board.add_damage(a, 5, 0);
    board.add_damage(a, 5, -3);
    board.add_damage(a, 6, 10);  // not a participant
    board.add_damage(42, 5, 10);
    EXPECT_EQ(board.find(a)->find_participant(5)->damage, 0);
    board.add_damage(a, 5, 8);
    board.resolve(a);
    board.add_damage(a, 5, 8);
    EXPECT_EQ(board.find(a)->find_participant(5)->damage, 8);
}

TEST_F(BoardTest, ClosedBountiesRefuseSignOnButAllowLeave) {
    board.sign_on(b, 5);
    board.cancel(b, 25);
    EXPECT_FALSE(board.sign_on(b, 6));
    // Hero 5 already has an entry, but a closed bounty refuses a returning hero as well.
    EXPECT_FALSE(board.sign_on(b, 5));
    EXPECT_FALSE(board.sign_on(77, 5));
    board.leave(b, 5);
    EXPECT_FALSE(board.find(b)->find_participant(5)->active);
    board.leave(77, 5);  // unknown id: nothing happens
}

TEST_F(BoardTest, ResolveAndCancelHappenOnce) {
    board.sign_on(a, 5);
    board.add_damage(a, 5, 10);
    expect_payouts(board.resolve(a), {{5, 33, 67}}, "resolve");
    EXPECT_EQ(board.find(a)->status, BountyStatus::completed);
    EXPECT_TRUE(board.resolve(a).empty());
    // The first closing wins: a later cancel pays nothing and does not turn completed into
    // cancelled.
    EXPECT_TRUE(board.cancel(a, 25).empty());
    EXPECT_EQ(board.find(a)->status, BountyStatus::completed);
    EXPECT_TRUE(board.resolve(99).empty());
    EXPECT_TRUE(board.cancel(99, 25).empty());
}

// The percentage is applied to the reward first, and the result is split as usual. At 0 nobody is
// paid, but the bounty is still cancelled.
TEST(BoardCancel, PayPercentIsClamped) {
    struct Case {
        int32_t pct;
        std::vector<Share> payouts;
    };
    const Case cases[] = {
        {25, {{5, 8, 17}}},    // 25 of 100: third 8, the rest 17
        {100, {{5, 33, 67}}},
        {150, {{5, 33, 67}}},  // treated as 100
        {0, {}},
        {-20, {}},             // treated as 0
    };
    for (const Case& c : cases) {
        BountyBoard board;
        const int32_t id = board.post(1, 0, 3, "Slay", 100, false, 0);
        board.sign_on(id, 5);
        board.add_damage(id, 5, 12);
        expect_payouts(board.cancel(id, c.pct), c.payouts, std::to_string(c.pct).c_str());
        EXPECT_EQ(board.find(id)->status, BountyStatus::cancelled);
    }
}

// Settlement through a real game: gold moves from escrow to heroes and the treasury.
class SettleTest : public testing::Test {
protected:
    // Must be declared before the reference below, which is bound to this game's world.
    Game game{Rules{}, 7};
    World& w = GameAccess::world(game);

    void SetUp() override { w.kingdom.treasury = 2000; }
};

TEST_F(SettleTest, CompletedBountyPaysHeroesAndRaisesMorale) {
    const int32_t id = game.post_bounty(0, w.objective, 900, true);
    ASSERT_EQ(id, 1);
    EXPECT_EQ(w.kingdom.treasury, 1100);
    EXPECT_EQ(w.kingdom.escrow, 900);
    w.board.sign_on(id, 1);
    w.board.sign_on(id, 2);
    w.board.add_damage(id, 1, 300);
    w.board.add_damage(id, 2, 100);
    // Third 300, so 150 each; the other 600 go 450 to 150 by damage. That makes 600 and 300, the
    // whole escrow, so the treasury stays at 1100.
    const auto payouts = w.board.resolve(id);
    game.settle_bounty(payouts, *w.board.find(id), "completed");
    EXPECT_EQ(w.log.back().text, "Bounty 'Slay the Ashen Wyrm' completed: paid Aldric 600, Brenna 300.");
    EXPECT_EQ(w.heroes[0].gold, 600);
    EXPECT_EQ(w.heroes[0].bounty_gold, 600);
    EXPECT_EQ(w.heroes[0].bounties, 1);
    EXPECT_EQ(w.heroes[1].gold, 300);
    EXPECT_EQ(w.heroes[2].bounties, 0);
    EXPECT_EQ(w.kingdom.escrow, 0);
    EXPECT_EQ(w.kingdom.treasury, 1100);
    EXPECT_EQ(w.kingdom.morale, 62);
    EXPECT_TRUE(world_invariants(w));
}

// Without payouts the 100 in escrow goes back to the treasury, and morale keeps its starting 60:
// the bonus depends on someone being paid.
TEST_F(SettleTest, CompletedWithoutPayeesReturnsAllAndKeepsMorale) {
    const int32_t id = game.post_bounty(0, w.objective, 100, false);
    w.board.sign_on(id, 3);  // signed on but never struck
    const auto payouts = w.board.resolve(id);
    ASSERT_TRUE(payouts.empty());
    game.settle_bounty(payouts, *w.board.find(id), "completed");
    EXPECT_EQ(w.log.back().text, "Bounty 'Slay the Ashen Wyrm' completed: nobody took part; 100 gold returned.");
    EXPECT_EQ(w.kingdom.treasury, 2000);
    EXPECT_EQ(w.kingdom.escrow, 0);
    EXPECT_EQ(w.kingdom.morale, 60);
}

TEST_F(SettleTest, MoraleIsClampedAtTheTop) {
    struct Case {
        int32_t before, after;
    };
    // The bonus is 2: 99 would reach 101 and is cut to 100, while 97 reaches 99 uncut.
    for (const Case& c : {Case{99, 100}, Case{100, 100}, Case{97, 99}}) {
        w.kingdom.morale = c.before;
        const int32_t id = game.post_bounty(0, w.objective, 10, false);
        w.board.sign_on(id, 1);
        w.board.add_damage(id, 1, 5);
        game.settle_bounty(w.board.resolve(id), *w.board.find(id), "completed");
        EXPECT_EQ(w.kingdom.morale, c.after) << c.before;
    }
    // A negative bonus reaches the lower bound: 3 - 5 = -2 becomes 0.
    w.rules.morale_per_bounty = -5;  // and at the bottom
    w.kingdom.morale = 3;
    const int32_t id = game.post_bounty(0, w.objective, 10, false);
    w.board.sign_on(id, 1);
    w.board.add_damage(id, 1, 5);
    game.settle_bounty(w.board.resolve(id), *w.board.find(id), "completed");
    EXPECT_EQ(w.kingdom.morale, 0);
}

TEST_F(SettleTest, UnknownPayeeIsSkippedAndItsShareReturned) {
    const int32_t id = game.post_bounty(0, w.objective, 90, false);
    // Written by hand, since no hero has id 77. Each entry is worth 15 + 30 = 45, so half of the
    // 90 comes back.
    const std::vector<Payout> payouts = {{1, 15, 30}, {77, 15, 30}};
    // The board's resolve is bypassed, so the bounty is closed here, as settlement would otherwise
    // find it.
    w.board.find(id)->status = BountyStatus::completed;
    game.settle_bounty(payouts, *w.board.find(id), "completed");
    EXPECT_EQ(w.log.back().text, "Bounty 'Slay the Ashen Wyrm' completed: paid Aldric 45; 45 returned.");
    EXPECT_EQ(w.kingdom.treasury, 2000 - 90 + 45);
    EXPECT_EQ(w.kingdom.escrow, 0);
    EXPECT_EQ(w.heroes[0].gold, 45);
}

}  // namespace
}  // namespace vh
