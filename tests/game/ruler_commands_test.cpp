/*
 * Exercises the ruler's commands on a real Game: building, posting and cancelling bounties, and
 * the bounds on the bounty board. Each test creates a Game with default rules and seed 7, usually
 * arranges its World directly through GameAccess, issues commands and reads the results back from
 * that same World. Refused commands are mostly checked by comparing a Fingerprint taken before
 * with one taken after. Deaths are forced by setting a site's hit points to 0 and resolving
 * deaths, while the last test plays thousands of ticks beside the scripted ruler. The expected
 * site ids, hero names and starting gold depend on that seed and those rules.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/game.h"
#include "game/scripted_ruler.h"
#include "game_access.h"
#include "world_invariants.h"

namespace vh {
namespace {

// Plain numbers, because the commands take an int32_t and the tests also pass values that name no
// kind, such as 4 and -1.
constexpr int32_t Market = 0, Smithy = 1, Walls = 2, Guild = 3;

// What a refused command must leave alone.
struct Fingerprint {
    int64_t treasury, escrow;
    int32_t palace_hp, palace_max_hp, markets, smithy, walls, guilds;
    // Only the sizes of the lists are kept: an added or removed hero, bounty or chronicle line
    // shows up, an edit inside an existing one does not.
    size_t heroes, bounties, lines;
    Outcome outcome;

    // Copies the values, so the snapshot stays as it was while the World it came from goes on
    // changing.
    explicit Fingerprint(const World& w)
        : treasury(w.kingdom.treasury), escrow(w.kingdom.escrow), palace_hp(w.kingdom.palace_hp),
          palace_max_hp(w.kingdom.palace_max_hp), markets(w.kingdom.markets), smithy(w.kingdom.smithy_level),
          walls(w.kingdom.walls), guilds(w.kingdom.guilds), heroes(w.heroes.size()),
          bounties(w.board.bounties.size()), lines(w.log.size()), outcome(w.outcome) {}
    // Compares every member, so a field added to the struct and filled in the constructor is
    // covered without further work.
    bool operator==(const Fingerprint&) const = default;
};

TEST(Build, AcceptedAndRefused) {
    struct Case {
        const char* what;
        std::function<void(World&)> setup;
        int32_t kind;
        bool accepted;
        // For refused rows this is the untouched amount, which is 300 unless the setup changes it.
        int64_t treasury_after;
        const char* line;
    };
    // Limits are tried with enough gold to pay, and prices with a counter below its limit, so each
    // refusal has one cause. Level 3 to level 4 of the smithy costs 4 times 200: 1000 gold becomes
    // 200.
    const Case cases[] = {
        {"market", [](World&) {}, Market, true, 150, "The Crown builds a market for 150 gold."},
        {"market with exactly its price", [](World& w) { w.kingdom.treasury = 150; }, Market, true, 0,
         "The Crown builds a market for 150 gold."},
        {"market one gold short", [](World& w) { w.kingdom.treasury = 149; }, Market, false, 149, nullptr},
        {"fifth market", [](World& w) { w.kingdom.markets = 4; w.kingdom.treasury = 5000; }, Market, false, 5000,
         nullptr},
        {"smithy to level 2", [](World& w) { w.kingdom.treasury = 400; }, Smithy, true, 0,
         "The Crown builds a smithy upgrade (level 2) for 400 gold."},
        {"smithy to level 4", [](World& w) { w.kingdom.smithy_level = 3; w.kingdom.treasury = 1000; }, Smithy,
         true, 200, "The Crown builds a smithy upgrade (level 4) for 800 gold."},
        {"smithy past level 4", [](World& w) { w.kingdom.smithy_level = 4; w.kingdom.treasury = 5000; }, Smithy,
         false, 5000, nullptr},
        {"smithy short", [](World& w) { w.kingdom.treasury = 399; }, Smithy, false, 399, nullptr},
        {"walls", [](World&) {}, Walls, true, 150, "The Crown builds a walls for 150 gold."},
        {"fifth walls", [](World& w) { w.kingdom.walls = 4; }, Walls, false, 300, nullptr},
        {"guild", [](World&) {}, Guild, true, 50, "The Crown builds a guild for 250 gold."},
        {"fourth guild", [](World& w) { w.kingdom.guilds = 3; w.kingdom.treasury = 5000; }, Guild, false, 5000,
         nullptr},
        {"unknown kind", [](World& w) { w.kingdom.treasury = 5000; }, 4, false, 5000, nullptr},
        {"negative kind", [](World& w) { w.kingdom.treasury = 5000; }, -1, false, 5000, nullptr},
        {"after the end", [](World& w) { w.outcome = Outcome::conceded; }, Market, false, 300, nullptr},
    };
    for (const Case& c : cases) {
        Game game(Rules{}, 7);
        World& w = GameAccess::world(game);
        c.setup(w);
        // Taken after the setup, so that the changes the setup makes do not count as changes by
        // the command.
        const Fingerprint before(w);
        EXPECT_EQ(game.build(c.kind), c.accepted) << c.what;
        EXPECT_EQ(w.kingdom.treasury, c.treasury_after) << c.what;
        if (c.accepted) {
            // The old length of the chronicle is the index of the first line the command wrote.
            // The last line would not do, since a guild is followed by lines for its heroes.
            EXPECT_EQ(w.log[before.lines].text, c.line) << c.what;
            // No step has been played, so the line carries tick 0.
            EXPECT_EQ(w.log[before.lines].tick, 0);
        } else {
            EXPECT_TRUE(Fingerprint(w) == before) << c.what << " changed the world";
        }
    }
}

TEST(Build, EachKindAddsItsCounter) {
    Game game(Rules{}, 7);
    World& w = GameAccess::world(game);
    // Enough for all three buildings, so a refusal cannot come from the price.
    w.kingdom.treasury = 100000;
    ASSERT_TRUE(game.build(Market));
    ASSERT_TRUE(game.build(Smithy));
    ASSERT_TRUE(game.build(Walls));
    EXPECT_EQ(w.kingdom.markets, 1);
    EXPECT_EQ(w.kingdom.smithy_level, 2);
    EXPECT_EQ(w.kingdom.walls, 1);
    EXPECT_EQ(w.kingdom.guilds, 0);
}

TEST(Build, WallsRaiseADamagedPalaceByTheSameAmount) {
    Game game(Rules{}, 7);
    World& w = GameAccess::world(game);
    // The palace is 800 below its maximum before and after: walls add 500 to both numbers, which
    // keeps the damage instead of repairing it.
    w.kingdom.palace_hp = 1200;
    ASSERT_TRUE(game.build(Walls));
    EXPECT_EQ(w.kingdom.palace_hp, 1700);
    EXPECT_EQ(w.kingdom.palace_max_hp, 2500);
}

TEST(Build, GuildBringsTwoHeroesAfterItsLine) {
    Game game(Rules{}, 7);
    const World& w = game.world();
    const size_t lines = w.log.size();
    ASSERT_TRUE(game.build(Guild));
    EXPECT_EQ(w.kingdom.guilds, 1);
    // The game starts with four heroes, so the newcomers take indices 4 and 5 and ids 5 and 6.
    ASSERT_EQ(w.heroes.size(), 6u);
    EXPECT_EQ(w.heroes[4].id, 5);
    EXPECT_EQ(w.heroes[4].name, "Edric");
    EXPECT_EQ(w.heroes[5].id, 6);
    EXPECT_EQ(w.heroes[5].name, "Fenna");
    ASSERT_EQ(w.log.size(), lines + 3);
    EXPECT_EQ(w.log[lines].text, "The Crown builds a guild for 250 gold.");
    // A search from the back that may only match at position 0 is a test for a prefix. The greed
    // value and whatever follows it are left open.
    EXPECT_EQ(w.log[lines + 1].text.rfind("Edric joins the kingdom (greed ", 0), 0u);
    EXPECT_EQ(w.log[lines + 2].text.rfind("Fenna joins the kingdom (greed ", 0), 0u);
}

// Seed 7: site 6 is a discovered lair (Wolf den), site 1 a hidden one, 13 the beast.
// `n` settled bounties posted, as a long game of posting and cancelling leaves the board.
void fill_board(World& w, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // Posts on the board itself, not through the Game, so no gold moves and no chronicle line
        // is written. The ids are still used up, which is why the row with a thousand of these
        // expects id 1001.
        const int32_t id = w.board.post(1, 0, 13, "Slay the Ashen Wyrm", 1, false, 0);
        w.board.find(id)->status = BountyStatus::cancelled;
    }
}

TEST(PostBounty, AcceptedAndRefused) {
    struct Case {
        const char* what;
        std::function<void(World&)> setup;
        // Kind 0 is slay and kind 1 is clear, passed as raw numbers like the building kinds.
        int32_t kind, target;
        int64_t reward;
        bool objective;
        // The id the command should return; 0 stands for a refusal, as real ids start at 1.
        int32_t id;
        const char* line;
    };
    // The treasury holds 300, so a reward of 300 is taken and 301 refused. Either kind may name a
    // lair, but the target has to be discovered, alive and present.
    const Case cases[] = {
        {"clear a discovered lair", [](World&) {}, 1, 6, 100, false, 1,
         "Bounty posted: 'Clear the Wolf den' for 100 gold."},
        {"slay the beast as objective", [](World&) {}, 0, 13, 300, true, 1,
         "Bounty posted: 'Slay the Ashen Wyrm' for 300 gold (objective)."},
        {"slay names a lair too", [](World&) {}, 0, 6, 5, false, 1, "Bounty posted: 'Slay Wolf den' for 5 gold."},
        {"hidden lair", [](World&) {}, 1, 1, 100, false, 0, nullptr},
        {"killed site", [](World& w) { w.find_site(6)->alive = false; }, 1, 6, 100, false, 0, nullptr},
        {"no such site", [](World&) {}, 0, 99, 100, false, 0, nullptr},
        {"site id 0", [](World&) {}, 0, 0, 100, false, 0, nullptr},
        {"zero reward", [](World&) {}, 0, 13, 0, false, 0, nullptr},
        {"negative reward", [](World&) {}, 0, 13, -50, false, 0, nullptr},
        {"one more than the treasury", [](World&) {}, 0, 13, 301, false, 0, nullptr},
        {"after the end", [](World& w) { w.outcome = Outcome::victory; }, 0, 13, 10, false, 0, nullptr},
        // Settled bounties never stand in the way of a post.
        {"a thousand settled bounties", [](World& w) { fill_board(w, 1000); }, 0, 13, 10, false, 1001,
         "Bounty posted: 'Slay the Ashen Wyrm' for 10 gold."},
    };
    for (const Case& c : cases) {
        Game game(Rules{}, 7);
        World& w = GameAccess::world(game);
        c.setup(w);
        const Fingerprint before(w);
        EXPECT_EQ(game.post_bounty(c.kind, c.target, c.reward, c.objective), c.id) << c.what;
        if (c.id != 0) {
            // The reward moves from the treasury into escrow at once, so the two still add up to
            // 300.
            EXPECT_EQ(w.kingdom.treasury, 300 - c.reward) << c.what;
            EXPECT_EQ(w.kingdom.escrow, c.reward) << c.what;
            EXPECT_EQ(w.log.back().text, c.line) << c.what;
            const Bounty* b = w.board.find(c.id);
            // Ends the test here if the bounty is missing, before the pointer is used below.
            ASSERT_NE(b, nullptr) << c.what;
            EXPECT_EQ(b->kingdom, 1);
            EXPECT_EQ(b->target, c.target);
            EXPECT_EQ(static_cast<int32_t>(b->kind), c.kind);
            EXPECT_EQ(b->objective, c.objective);
            EXPECT_TRUE(world_invariants(w)) << c.what;
        } else {
            EXPECT_TRUE(Fingerprint(w) == before) << c.what << " changed the world";
        }
    }
}

TEST(PostBounty, ExactTreasuryAndRepeatsOnOneSite) {
    Game game(Rules{}, 7);
    const World& w = game.world();
    // Two open bounties may name the same site. The treasury goes from 300 to 100 to 0, after
    // which even a reward of 1 is refused.
    EXPECT_EQ(game.post_bounty(0, 13, 200, false), 1);
    EXPECT_EQ(game.post_bounty(0, 13, 100, false), 2);  // exactly what is left
    EXPECT_EQ(w.kingdom.treasury, 0);
    EXPECT_EQ(w.kingdom.escrow, 300);
    EXPECT_EQ(w.board.open_on(13), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(game.post_bounty(0, 13, 1, false), 0);
}

// Gives each cancel test a new game with one open bounty on the Wolf den, leaving 200 gold in the
// treasury and 100 in escrow.
class CancelTest : public testing::Test {
protected:
    // The order of these members matters: they are initialised from top to bottom, the World
    // reference needs the game, and posting the bounty needs it as well.
    Game game{Rules{}, 7};
    World& w = GameAccess::world(game);
    int32_t id = game.post_bounty(1, 6, 100, false);  // Clear the Wolf den
};

TEST_F(CancelTest, NobodyTookPartReturnsEverything) {
    ASSERT_EQ(id, 1);
    EXPECT_TRUE(game.cancel_bounty(id));
    EXPECT_EQ(w.board.find(id)->status, BountyStatus::cancelled);
    EXPECT_EQ(w.log.back().text, "Bounty 'Clear the Wolf den' cancelled: nobody took part; 100 gold returned.");
    EXPECT_EQ(w.kingdom.treasury, 300);
    EXPECT_EQ(w.kingdom.escrow, 0);
    EXPECT_EQ(w.kingdom.morale, 60);
}

TEST_F(CancelTest, HelpersShareAQuarterAndTheRestReturns) {
    w.board.sign_on(id, 1);
    w.board.sign_on(id, 2);  // dealt nothing: no share
    // Hero 1 is the only one with damage and so gets the whole helpers' share, a quarter of 100.
    // The other 75 go back to the treasury: 200 plus 75 is 275.
    w.board.add_damage(id, 1, 40);
    EXPECT_TRUE(game.cancel_bounty(id));
    EXPECT_EQ(w.log.back().text, "Bounty 'Clear the Wolf den' cancelled: paid Aldric 25; 75 returned.");
    EXPECT_EQ(w.heroes[0].gold, 25);
    // A share paid on cancelling counts as a bounty for the hero, though the bounty was never
    // completed.
    EXPECT_EQ(w.heroes[0].bounties, 1);
    EXPECT_EQ(w.heroes[1].gold, 0);
    EXPECT_EQ(w.kingdom.treasury, 275);
    EXPECT_EQ(w.kingdom.escrow, 0);
    EXPECT_EQ(w.kingdom.morale, 60);  // a cancelled bounty does not cheer anyone
    EXPECT_TRUE(world_invariants(w));
}

TEST_F(CancelTest, SecondCancelUnknownIdAndFinishedGameAreRefused) {
    ASSERT_TRUE(game.cancel_bounty(id));
    const Fingerprint before(w);
    EXPECT_FALSE(game.cancel_bounty(id));
    EXPECT_FALSE(game.cancel_bounty(42));
    EXPECT_FALSE(game.cancel_bounty(0));
    EXPECT_TRUE(Fingerprint(w) == before);

    const int32_t other = game.post_bounty(0, 13, 50, false);
    game.concede();
    // A new snapshot is needed because conceding itself changes the outcome. The bounty is still
    // open at this point, so only the end of the game can refuse the cancel.
    const Fingerprint ended(w);
    EXPECT_FALSE(game.cancel_bounty(other));
    EXPECT_TRUE(Fingerprint(w) == ended);
}

TEST_F(CancelTest, SignedOnHeroesAreReleased) {
    // One hero before and after the cancel: where it stands and what it does decide whether it
    // walks home, rests, goes idle or carries on.
    struct Case {
        HeroState state;
        Point pos;
        int32_t target;
        HeroState after;
        int32_t target_after;
    };
    // Heroes 1 to 4 all signed on to the cancelled bounty.
    const Case cases[] = {
        {HeroState::travelling, {20000, 0}, 6, HeroState::returning, 0},  // turns back home
        {HeroState::fighting, {2000, 0}, 6, HeroState::resting, 0},       // at the palace: rests at once
        {HeroState::waiting, {0, 0}, 0, HeroState::idle, 0},
        {HeroState::exploring, {5000, 0}, 6, HeroState::exploring, 6},    // other states keep going
    };
    for (int i = 0; i < 4; ++i) {
        Hero& h = w.heroes[i];
        h.state = cases[i].state;
        h.pos = cases[i].pos;
        h.target = cases[i].target;
        // The link has two sides, the bounty id on the hero and the hero's entry on the board, and
        // both are set up here.
        h.bounty = id;
        h.state_since = 0;
        w.board.sign_on(id, h.id);
    }
    // A hero on another bounty with the same target is not touched.
    const int32_t other = game.post_bounty(1, 6, 10, false);
    // Adding a hero can make the list of heroes grow and move, so the reference is taken only
    // afterwards, and no earlier reference to a hero is used past this point.
    Hero& bystander = *w.find_hero(game.add_hero(std::string(), false));
    bystander.state = HeroState::travelling;
    // The same target as the cancelled bounty: releasing heroes by target instead of by bounty
    // would wrongly turn this one back.
    bystander.target = 6;
    bystander.bounty = other;
    bystander.pos = {30000, 0};
    w.tick = 5;  // so that a changed state shows a new state_since

    ASSERT_TRUE(game.cancel_bounty(id));
    for (int i = 0; i < 4; ++i) {
        const Hero& h = w.heroes[i];
        EXPECT_EQ(h.bounty, 0) << i;
        EXPECT_EQ(h.state, cases[i].after) << i;
        EXPECT_EQ(h.target, cases[i].target_after) << i;
        // A hero whose state changes is stamped with the current tick, 5. The exploring hero keeps
        // its state and therefore its old stamp of 0.
        EXPECT_EQ(h.state_since, cases[i].after != cases[i].state ? 5 : 0) << i;
    }
    EXPECT_EQ(bystander.state, HeroState::travelling);
    EXPECT_EQ(bystander.bounty, other);
    EXPECT_EQ(bystander.target, 6);
}

// ---- The board's bound ----

TEST(BoardBound, APostPastTheOpenBoundIsRefusedUntilOneEnds) {
    Game game(Rules{}, 7);
    World& w = GameAccess::world(game);
    // Plenty of gold, so the bound on open bounties is the only reason left for a refusal.
    w.kingdom.treasury = 100000;
    // One on the Wolf den, the rest on the beast.
    ASSERT_EQ(game.post_bounty(1, 6, 1, false), 1);
    // Ids are handed out one by one from 1, so the loop counter is also the id expected from each
    // post.
    for (int32_t id = 2; id <= static_cast<int32_t>(MaxOpenBounties); ++id) ASSERT_EQ(game.post_bounty(0, 13, 1, false), id);
    ASSERT_EQ(w.board.open_count(), MaxOpenBounties);
    const Fingerprint full(w);
    EXPECT_EQ(game.post_bounty(0, 13, 1, false), 0);
    EXPECT_TRUE(Fingerprint(w) == full);

    // A cancelled bounty frees its place, and only that one.
    ASSERT_TRUE(game.cancel_bounty(2));
    // The refused post above used up no id, so the next accepted one follows directly on the last.
    const int32_t next = static_cast<int32_t>(MaxOpenBounties) + 1;
    EXPECT_EQ(game.post_bounty(0, 13, 1, false), next);
    EXPECT_EQ(game.post_bounty(0, 13, 1, false), 0);

    // So does a completed one: the Wolf den falls.
    w.find_site(6)->hp = 0;
    // Setting the hit points to 0 does not settle anything by itself. This call removes the site
    // and completes the bounty on it, without playing a tick.
    GameAccess::resolve_deaths(game);
    ASSERT_EQ(w.board.find(1)->status, BountyStatus::completed);
    EXPECT_EQ(game.post_bounty(0, 13, 1, false), next + 1);
    EXPECT_EQ(game.post_bounty(0, 13, 1, false), 0);
    EXPECT_TRUE(world_invariants(w));
}

TEST(BoardBound, TheBoardKeepsTheLastSettledBountiesAndEveryOpenOne) {
    Game game(Rules{}, 7);
    World& w = GameAccess::world(game);
    w.kingdom.treasury = 100000;
    // Being the oldest entry, this is the first that would go if bounties were dropped by age
    // alone.
    const int32_t old_open = game.post_bounty(1, 6, 5, false);  // stays open throughout
    int32_t last = 0;
    for (int i = 0; i < 1000; ++i) {
        last = game.post_bounty(0, 13, 1, false);
        ASSERT_TRUE(game.cancel_bounty(last));
    }
    // The open bounty took id 1 and the thousand rounds took 2 to 1001.
    EXPECT_EQ(last, 1001);
    EXPECT_EQ(w.board.next_id, 1002);
    // The open bounty stays in front, and the settled ones behind it end with the last id posted,
    // so index 1 holds the id SettledBountiesKept - 1 below it.
    ASSERT_EQ(w.board.bounties.size(), SettledBountiesKept + 1);
    EXPECT_EQ(w.board.bounties.front().id, old_open);
    EXPECT_EQ(w.board.bounties.front().status, BountyStatus::open);
    // The settled ones kept are the last posted, in order.
    for (size_t i = 1; i < w.board.bounties.size(); ++i)
        EXPECT_EQ(w.board.bounties[i].id, last - static_cast<int32_t>(SettledBountiesKept) + static_cast<int32_t>(i));
    // One that left the board is gone for every command, and the chronicle still has it.
    EXPECT_EQ(w.board.find(2), nullptr);
    EXPECT_FALSE(game.cancel_bounty(2));
    // Only the reward of the bounty still open is held; the thousand cancelled ones left nothing
    // behind.
    EXPECT_EQ(w.kingdom.escrow, 5);
    EXPECT_TRUE(world_invariants(w));
}

TEST(BoardBound, HeroesHoldingABountyThatLeftTheBoardLetItGo) {
    Game game(Rules{}, 7);
    World& w = GameAccess::world(game);
    w.kingdom.treasury = 100000;
    game.step();
    // A computer-run hero waits for a party on the Wolf den and a player's hero holds it too;
    // the den falls, and before either hero's next tick the bounty leaves the board.
    const int32_t id = game.post_bounty(1, 6, 100, false);
    // This reference is used only until the player's hero joins, as that can move the list. The
    // checks at the end look the heroes up again.
    Hero& waiting = w.heroes[0];
    ASSERT_TRUE(w.board.sign_on(id, waiting.id));
    waiting.bounty = id;
    waiting.state = HeroState::waiting;
    const int32_t player = game.add_player_hero("Pat");
    // The player's hero signs on through the Game's command, whereas the waiting hero was put in
    // place by hand on both the hero and the board.
    ASSERT_TRUE(game.sign_on(player, id));
    w.find_site(6)->hp = 0;
    GameAccess::resolve_deaths(game);
    // The den's bounty is the oldest settled one, so this many newer ones push it off the board.
    // No tick may pass before that, or the heroes would react to a bounty that can still be found.
    for (size_t i = 0; i < SettledBountiesKept; ++i) ASSERT_TRUE(game.cancel_bounty(game.post_bounty(0, 13, 1, false)));
    ASSERT_EQ(w.board.find(id), nullptr);
    EXPECT_FALSE(game.sign_on(player, id));

    // A single tick has to be enough for both heroes to drop an id that no longer leads to a
    // bounty; the waiting one also goes back to idle.
    game.step();
    EXPECT_EQ(w.heroes[0].bounty, 0);
    EXPECT_EQ(w.heroes[0].state, HeroState::idle);
    EXPECT_EQ(w.find_hero(player)->bounty, 0);
    EXPECT_TRUE(world_invariants(w));
}

// A ruler posting and cancelling 1-gold bounties within the command rate (a post and a
// cancel every 4 ticks, ten commands a second) beside the scripted ruler, for thousands of
// rounds: every post is taken, the board stays bounded, and the scripted ruler goes on
// posting its own bounties long after the old bound of 512 bounties ever posted.
TEST(BoardBound, PostAndCancelSpamNeverEndsPosting) {
    Game game(Rules{}, 7);
    ScriptedRuler ruler;
    const World& w = game.world();
    constexpr int kRounds = 3000;
    int posted = 0;
    size_t largest = 0;
    // The loop also stops if the game ends. Too early an end then shows up in the count of posts
    // below.
    for (int round = 0; round < kRounds && w.outcome == Outcome::running; ++round) {
        for (int t = 0; t < 4; ++t) {
            // The scripted ruler gives its commands before the tick is played, four times for each
            // post and cancel of the spam.
            ruler.update(w, game);
            game.step();
        }
        // With an empty treasury the post would rightly be refused, so the round is skipped. The
        // check after the loop allows fewer than 300 of the 3000 rounds to be lost.
        if (w.kingdom.treasury < 1) continue;
        const int32_t id = game.post_bounty(0, 13, 1, false);
        ASSERT_NE(id, 0) << "round " << round;
        ASSERT_TRUE(game.cancel_bounty(id));
        ++posted;
        largest = std::max(largest, w.board.bounties.size());
        if (round % 250 == 0) ASSERT_TRUE(world_invariants(w)) << "round " << round;
    }
    EXPECT_GT(posted, kRounds * 9 / 10);
    // Open and settled bounties have separate bounds, so the board can never hold more than their
    // sum, however many were posted.
    EXPECT_LE(largest, MaxOpenBounties + SettledBountiesKept);
    EXPECT_TRUE(world_invariants(w));
    // Stays at -1 if no such post is found, which fails the last check.
    int64_t last_own_post = -1;
    for (const LogEntry& e : w.log) {
        // The spam is recognised by its reward of 1. The space and the word before the number keep
        // a reward such as 101 from matching, and objective posts end differently, so both count
        // as the scripted ruler's own.
        if (e.text.starts_with("Bounty posted:") && !e.text.ends_with(" for 1 gold.")) last_own_post = e.tick;
    }
    // Four ticks a round make this the end of round 1000, out of 3000 rounds or 12000 ticks.
    EXPECT_GT(last_own_post, 4 * 1000) << "the scripted ruler stopped posting";
}

}  // namespace
}  // namespace vh
