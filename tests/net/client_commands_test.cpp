// The client's commands against a real server: what passes its own checks reaches
// the server's game; what fails them, or comes while the client is not joined,
// sends nothing at all.
#include <gtest/gtest.h>

#include "game/game_access.h"
#include "net/client_fixture.h"

namespace vh::net::test {
namespace {

using ClientCommands = ClientServerTest;

constexpr int32_t Market = static_cast<int32_t>(BuildingKind::market);
constexpr int32_t Slay = static_cast<int32_t>(BountyKind::slay);

// The first site the ruler may post a bounty on.
int32_t discovered_site(const World& w) {
    for (const Site& s : w.sites)
        if (s.alive && s.discovered) return s.id;
    return 0;
}

TEST_F(ClientCommands, TheRulersCommandsReachTheServersGame) {
    start();
    Client& c = join(Role::ruler, "Queen");
    const int64_t treasury = world().kingdom.treasury;
    ASSERT_EQ(c.world().kingdom.treasury, treasury);
    const int32_t site = discovered_site(c.world());
    ASSERT_NE(site, 0);
    uint64_t packets = server().stats().packets_received;

    EXPECT_TRUE(c.build(Market));
    arrive(++packets);
    EXPECT_EQ(world().kingdom.markets, 1);
    EXPECT_EQ(world().kingdom.treasury, treasury - world().rules.market_cost);

    EXPECT_EQ(c.post_bounty(Slay, site, 100, false), -1);  // the server assigns the id
    arrive(++packets);
    ASSERT_EQ(world().board.bounties.size(), 1u);
    const Bounty& posted = world().board.bounties[0];
    EXPECT_EQ(posted.target, site);
    EXPECT_EQ(posted.reward, 100);
    EXPECT_EQ(posted.status, BountyStatus::open);

    EXPECT_TRUE(c.cancel_bounty(posted.id));
    arrive(++packets);
    EXPECT_EQ(world().board.bounties[0].status, BountyStatus::cancelled);

    c.concede();
    arrive(++packets);
    EXPECT_EQ(world().outcome, Outcome::conceded);
    EXPECT_EQ(c.messages_sent(), 4u);
}

TEST_F(ClientCommands, AHerosCommandsReachTheServersGame) {
    ServerOptions options = quiet();
    options.rules.gear_price = 0;  // so the new hero can afford gear at once
    start(options);
    Client& ruler = join(Role::ruler, "Queen");
    Client& hero = join(Role::hero, "Ann");
    const int32_t me = hero.hero_id();
    ASSERT_TRUE(hero.world().can_buy_gear(*hero.world().find_hero(me)));
    uint64_t packets = server().stats().packets_received;

    ASSERT_EQ(ruler.post_bounty(Slay, discovered_site(ruler.world()), 100, false), -1);
    arrive(++packets);
    const int32_t bounty = world().board.bounties.at(0).id;

    EXPECT_TRUE(hero.sign_on(bounty));
    arrive(++packets);
    EXPECT_EQ(world().find_hero(me)->bounty, bounty);

    hero.leave_bounty();
    arrive(++packets);
    EXPECT_EQ(world().find_hero(me)->bounty, 0);

    hero.set_input(HeroInput{3, -4, true});
    arrive(++packets);
    const HeroInput input = world().find_hero(me)->input;
    EXPECT_EQ(input.dx, 3);
    EXPECT_EQ(input.dy, -4);
    EXPECT_TRUE(input.attack);

    EXPECT_TRUE(hero.buy_gear());
    arrive(++packets);
    EXPECT_EQ(world().find_hero(me)->gear, 1);

    // Ids the client cannot check are sent anyway; the server's game refuses them.
    EXPECT_TRUE(hero.sign_on(999));
    EXPECT_TRUE(ruler.cancel_bounty(999));
    arrive(packets += 2);
    EXPECT_EQ(world().find_hero(me)->bounty, 0);
}

TEST_F(ClientCommands, ACommandThatFailsTheClientsOwnCheckSendsNothing) {
    ServerOptions options = quiet();
    options.rules.start_gold = 100;  // below a market's 150
    options.rules.max_walls = 0;     // walls cost 0: none can be built
    start(options);
    Client& c = join(Role::ruler, "Queen");
    Client& hero = join(Role::hero, "Ann");
    ASSERT_EQ(c.world().kingdom.treasury, 100);
    const int32_t site = discovered_site(c.world());

    struct Case {
        const char* what;
        std::function<bool()> command;  // true when the command reported success
    };
    const Case cases[] = {
        {"market above the treasury", [&] { return c.build(Market); }},
        {"walls capped at 0", [&] { return c.build(static_cast<int32_t>(BuildingKind::walls)); }},
        {"unknown building", [&] { return c.build(9); }},
        {"reward 0", [&] { return c.post_bounty(Slay, site, 0, false) != 0; }},
        {"negative reward", [&] { return c.post_bounty(Slay, site, -5, false) != 0; }},
        {"reward above the treasury", [&] { return c.post_bounty(Slay, site, 101, false) != 0; }},
        {"no such target", [&] { return c.post_bounty(Slay, 9999, 50, false) != 0; }},
        {"gear without gold", [&] { return hero.buy_gear(); }},
    };
    const uint64_t packets = server().stats().packets_received;
    for (const Case& k : cases) {
        const uint64_t sent = c.messages_sent() + hero.messages_sent();
        EXPECT_FALSE(k.command()) << k.what;
        EXPECT_EQ(c.messages_sent() + hero.messages_sent(), sent) << k.what;
    }
    // One message that passes, as a marker: it is the only one the server takes.
    EXPECT_EQ(c.post_bounty(Slay, site, 100, false), -1);
    arrive(packets + 1);
    for (int i = 0; i < 20; ++i) pump();
    EXPECT_EQ(server().stats().packets_received, packets + 1);
    EXPECT_EQ(world().kingdom.markets, 0);
    EXPECT_EQ(world().board.bounties.size(), 1u);
}

TEST_F(ClientCommands, APostIsCheckedAgainstTheLatestSnapshot) {
    start();
    Client& c = join(Role::ruler, "Queen");
    const int32_t site = discovered_site(c.world());
    ASSERT_NE(site, 0);
    EXPECT_EQ(c.post_bounty(Slay, site, 10, false), -1);
    // The site dies in the server's game; once a snapshot says so, no post goes to it.
    GameAccess::world(server().game()).find_site(site)->alive = false;
    advance(0.1);  // the next snapshot is due
    ASSERT_TRUE(settle([&] { return !c.world().find_site(site)->alive; }));
    const uint64_t sent = c.messages_sent();
    EXPECT_EQ(c.post_bounty(Slay, site, 10, false), 0);
    EXPECT_EQ(c.messages_sent(), sent);
}

TEST_F(ClientCommands, APostPastTheOpenBoundSendsNothingUntilOneEnds) {
    start();
    Client& c = join(Role::ruler, "Queen");
    const int32_t site = discovered_site(c.world());
    ASSERT_NE(site, 0);
    // Snapshots keep coming as time goes on (one may be held while a chronicle line is
    // still on its way).
    auto mirror_shows = [&](size_t open) {
        for (int i = 0; i < 100 && c.world().board.open_count() != open; ++i) {
            advance(0.05);
            settle([&] { return c.world().board.open_count() == open; }, 20);
        }
        return c.world().board.open_count() == open;
    };
    // One place left on the server's board, and a thousand settled bounties besides.
    BountyBoard& board = GameAccess::world(server().game()).board;
    for (int i = 0; i < 1000; ++i) board.find(board.post(1, Slay, site, "Slay", 1, false, 0))->status = BountyStatus::cancelled;
    while (board.open_count() < MaxOpenBounties - 1) board.post(1, Slay, site, "Slay", 1, false, 0);
    ASSERT_TRUE(mirror_shows(MaxOpenBounties - 1));

    // The post sent counts until a snapshot shows it.
    const uint64_t sent = c.messages_sent();
    EXPECT_EQ(c.post_bounty(Slay, site, 10, false), -1);
    EXPECT_EQ(c.post_bounty(Slay, site, 10, false), 0);
    EXPECT_EQ(c.messages_sent(), sent + 1);
    ASSERT_TRUE(mirror_shows(MaxOpenBounties));
    EXPECT_EQ(c.post_bounty(Slay, site, 10, false), 0);
    EXPECT_EQ(c.messages_sent(), sent + 1);

    // Once a bounty ends, the next snapshot frees its place.
    EXPECT_TRUE(c.cancel_bounty(c.world().board.open_on(site).front()));
    ASSERT_TRUE(mirror_shows(MaxOpenBounties - 1));
    EXPECT_EQ(c.post_bounty(Slay, site, 10, false), -1);
    EXPECT_EQ(c.messages_sent(), sent + 3);
}

TEST_F(ClientCommands, NothingIsSentUnlessTheClientIsJoined) {
    start();
    Client& idle = player();
    Client& connecting = player();
    ASSERT_TRUE(connecting.connect("127.0.0.1", server().bound_port(), Role::ruler, "Queen"));
    Client& failed = player();
    ASSERT_TRUE(failed.connect("127.0.0.1", server().bound_port(), Role::ruler, "Queen"));
    failed.fail("gone");

    for (Client* c : {&idle, &connecting, &failed}) {
        EXPECT_FALSE(c->build(Market));
        EXPECT_EQ(c->post_bounty(Slay, 1, 1, false), 0);
        EXPECT_FALSE(c->cancel_bounty(1));
        c->concede();
        c->set_input(HeroInput{1, 0, false});
        EXPECT_FALSE(c->sign_on(1));
        c->leave_bounty();
        EXPECT_FALSE(c->buy_gear());
        EXPECT_EQ(c->messages_sent(), 0u);
    }
    EXPECT_EQ(connecting.state(), ClientState::connecting);
}

}  // namespace
}  // namespace vh::net::test
