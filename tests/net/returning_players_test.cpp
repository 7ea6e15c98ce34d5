// Players who leave and come back past the bounds on heroes made: a hero whose player may
// still come back by token is handed to nobody, whatever the address asking, and its token
// takes it back; a player who finds no hero free is told when one will be; a hero whose
// player has gone for good goes to another, who plays it under its own name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "net/server_fixture.h"

namespace vh::net::test {
namespace {

using Returning = ServerTest;

size_t player_heroes(const World& world) {
    size_t n = 0;
    for (const Hero& h : world.heroes) n += h.player;
    return n;
}

ServerOptions without_exemption() {
    ServerOptions options = ServerTest::quiet();
    options.loopback_exempt = false;
    return options;
}

bool starts_with(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// Joins from the address and leaves, on purpose (the game's client marks it) or lost; the
// next comes a tenth of a second later.
Welcome join_and_leave(ServerTest& t, const char* from, const std::string& name, bool on_purpose, uint64_t token = 0) {
    const size_t others = t.server().session_count();
    TestClient& c = t.join(HeroRole, name, token, from);
    EXPECT_TRUE(c.welcome().has_value()) << name << ": " << c.refusal().value_or("");
    const Welcome welcome = c.welcome().value_or(Welcome{});
    c.disconnect(on_purpose ? DeliberateLeave : 0);
    EXPECT_TRUE(t.pump_until([&] { return t.server().session_count() == others; }));
    t.clients_.pop_back();
    t.advance(0.1);
    return welcome;
}

TEST_F(Returning, FourteenPlayersLeavingOnPurposeAndComingBackFromOneAddressAreAllSeated) {
    start(without_exemption());
    std::vector<int32_t> heroes;
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        heroes.push_back(join_and_leave(*this, "127.0.0.2", "Kin", true).hero_id);
    }
    // Two more a minute later, then the address's whole share of the game.
    advance(60);
    for (int i = 0; i < 2; ++i) heroes.push_back(join_and_leave(*this, "127.0.0.2", "Kin", true).hero_id);
    advance(60);
    for (int i = 0; i < NewHeroesPerAddressPerGame; ++i)
        heroes.push_back(join_and_leave(*this, "127.0.0.2", "Kin", true).hero_id);
    // No more heroes were made than the bounds allow, and every one was played again.
    EXPECT_EQ(player_heroes(world()), static_cast<size_t>(NewHeroesPerAddressPerGame));
    for (const int32_t id : heroes) EXPECT_GT(id, 0);
    EXPECT_EQ(console().find("too many"), std::string::npos);
}

// Every player hero made, all from one address; their players' connections lost, but for
// those that left on purpose.
class FullGame : public Returning {
public:
    void fill(const std::function<bool(size_t)>& on_purpose = {}) {
        start();  // loopback is exempt from the per-address bounds: the game's own bound holds
        for (size_t i = 0; i < MaxPlayerHeroes; ++i)
            made_.push_back(join_and_leave(*this, "127.0.0.2", name(i), on_purpose && on_purpose(i)));
        ASSERT_EQ(player_heroes(world()), MaxPlayerHeroes);
    }
    static std::string name(size_t i) { return "Kin " + std::to_string(i); }
    const Hero* hero(int32_t id) { return world().find_hero(id); }
    std::vector<Welcome> made_;
};

TEST_F(FullGame, AHeroWhosePlayerMayStillComeBackGoesToNobodyAndIsFreeAtTheTimeTheRefusalNames) {
    fill();
    // Not to its own address under its player's name, not to another address: each player
    // may still be reconnecting with its token.
    const std::string own = join(HeroRole, name(7), 0, "127.0.0.2").refusal().value_or("");
    const std::string other = join(HeroRole, "Newcomer", 0, "127.0.0.3").refusal().value_or("");
    EXPECT_TRUE(starts_with(own, "this game is full; try again in ")) << own;
    EXPECT_EQ(other, own);
    clients_.clear();
    ASSERT_TRUE(pump_until([&] { return server().session_count() == 0; }));

    // Their tokens still take them back, the first player's too (who is lost again, so its
    // window starts anew).
    for (size_t i : {size_t{7}, MaxPlayerHeroes - 1, size_t{0}}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(join_and_leave(*this, "127.0.0.2", name(i), false, made_[i].token).hero_id, made_[i].hero_id);
    }

    // Refused up to the time it is told, in at that time: with the hero left longest ago of
    // those whose players can no longer be on the way back.
    const std::string text = join(HeroRole, "Newcomer", 0, "127.0.0.3").refusal().value_or("");
    const int64_t wait = seconds_in(text);
    ASSERT_GT(wait, 1) << text;
    EXPECT_LE(wait, static_cast<int64_t>(ReconnectWindowSeconds));
    advance(static_cast<double>(wait - 1));
    EXPECT_EQ(join(HeroRole, "Newcomer", 0, "127.0.0.3").refusal(), "this game is full; try again in 1 s");
    advance(1);
    TestClient& newcomer = join(HeroRole, "Newcomer", 0, "127.0.0.3");
    ASSERT_TRUE(newcomer.welcome().has_value()) << newcomer.refusal().value_or("");
    EXPECT_EQ(newcomer.welcome()->hero_id, made_[1].hero_id);
    EXPECT_EQ(player_heroes(world()), MaxPlayerHeroes);

    // The old player's token no longer takes it from the new one.
    TestClient& old = join(HeroRole, name(1), made_[1].token, "127.0.0.2");
    EXPECT_TRUE(!old.welcome() || old.welcome()->hero_id != made_[1].hero_id);
    EXPECT_TRUE(newcomer.connected);
    EXPECT_FALSE(newcomer.disconnected);
}

TEST_F(FullGame, AHeroWhosePlayerLeftOnPurposeGoesAtOnceAndIsPlayedUnderItsNewPlayersName) {
    fill([](size_t i) { return i == 3 || i == 9; });
    TestClient& stranger = join(HeroRole, "Stranger", 0, "127.0.0.3");
    ASSERT_TRUE(stranger.welcome().has_value()) << stranger.refusal().value_or("");
    EXPECT_EQ(stranger.welcome()->hero_id, made_[3].hero_id);
    // Everyone sees who plays it now, and the chronicle says what became of the old one.
    const std::string line = "Stranger takes over Kin 3, a hero whose player has gone.";
    EXPECT_EQ(world().log.back().text, line);
    const std::vector<Snapshot> snapshots = stranger.snapshots();
    ASSERT_FALSE(snapshots.empty());
    const Snapshot& seen = snapshots.front();
    const auto it =
        std::find_if(seen.heroes.begin(), seen.heroes.end(), [&](const Hero& h) { return h.id == made_[3].hero_id; });
    ASSERT_NE(it, seen.heroes.end());
    EXPECT_EQ(it->name, "Stranger");
    ASSERT_FALSE(stranger.logs().empty());
    EXPECT_EQ(stranger.logs().back().entries.back().text, line);

    // Back without a token under its old name, a player gets the hero it left, and nothing
    // needs saying.
    const size_t lines = world().log.size();
    EXPECT_EQ(join_and_leave(*this, "127.0.0.2", name(9), false).hero_id, made_[9].hero_id);
    EXPECT_EQ(hero(made_[9].hero_id)->name, name(9));
    EXPECT_EQ(world().log.size(), lines);

    // The first player's token no longer takes hero 3 back, and the player is told when a
    // hero will be free; a player on the way back still gets its own.
    const std::string refused = join(HeroRole, name(3), made_[3].token, "127.0.0.2").refusal().value_or("");
    EXPECT_TRUE(starts_with(refused, "this game is full; try again in ")) << refused;
    EXPECT_EQ(join_and_leave(*this, "127.0.0.2", name(4), false, made_[4].token).hero_id, made_[4].hero_id);
    EXPECT_TRUE(stranger.connected);
}

// Eight players behind one address; four lose their connections; newcomers come past the
// address's new heroes for the minute; the four come back by token, one by one, the last
// just inside its window.
TEST_F(Returning, HeroesOfPlayersOnTheirWayBackAreKeptForThemWhileNewcomersAreToldWhenTheyGetIn) {
    start(without_exemption());
    const char* from = "127.0.0.2";
    std::vector<TestClient*> kin;
    std::vector<Welcome> in;
    for (int i = 0; i < 8; ++i) {
        kin.push_back(&join(HeroRole, "Kin " + std::to_string(i), 0, from));
        ASSERT_TRUE(kin.back()->welcome().has_value()) << i;
        in.push_back(*kin.back()->welcome());
    }
    auto leave = [&](TestClient& c, bool on_purpose) {
        c.disconnect(on_purpose ? DeliberateLeave : 0);
        ASSERT_TRUE(pump_until([&] { return c.disconnected; }));
    };
    auto back = [&](int i) {
        TestClient& c = join(HeroRole, "Kin " + std::to_string(i), in[static_cast<size_t>(i)].token, from);
        EXPECT_TRUE(c.welcome().has_value()) << i << ": " << c.refusal().value_or("");
        EXPECT_EQ(c.welcome().value_or(Welcome{}).hero_id, in[static_cast<size_t>(i)].hero_id) << i;
        EXPECT_EQ(c.welcome().value_or(Welcome{}).token, in[static_cast<size_t>(i)].token) << i;
    };
    advance(1);
    for (int i = 0; i < 4; ++i) leave(*kin[static_cast<size_t>(i)], false);

    // Two newcomers make the address's ninth and tenth heroes of the minute; the third
    // would take a hero whose player is on its way back, so it is told when the minute is up.
    advance(4);
    TestClient& ann = join(HeroRole, "Ann", 0, from);
    TestClient& bo = join(HeroRole, "Bo", 0, from);
    ASSERT_TRUE(ann.welcome() && bo.welcome());
    EXPECT_EQ(join(HeroRole, "Cy", 0, from).refusal(), "too many new heroes from this address; try again in 55 s");

    advance(19);  // 23 s after the loss
    back(0);
    back(1);
    // Two newcomers and six players: the address plays as many heroes as one address may.
    EXPECT_EQ(join(HeroRole, "Kin 2", in[2].token, from).refusal(), AddressFullText);
    leave(ann, true);
    // The minute is up: in, with a new hero.
    advance(36);
    TestClient& cy = join(HeroRole, "Cy", 0, from);
    ASSERT_TRUE(cy.welcome().has_value()) << cy.refusal().value_or("");
    EXPECT_EQ(player_heroes(world()), 11u);

    leave(cy, false);
    leave(bo, true);

    advance(30);
    back(2);
    // The address's twelfth hero; past that a newcomer takes over the hero whose player left
    // on purpose longest ago, not the one whose player is still on the way back.
    TestClient& di = join(HeroRole, "Di", 0, from);
    ASSERT_TRUE(di.welcome().has_value()) << di.refusal().value_or("");
    leave(di, true);
    TestClient& ed = join(HeroRole, "Ed", 0, from);
    EXPECT_EQ(ed.welcome().value_or(Welcome{}).hero_id, ann.welcome()->hero_id);
    leave(ed, true);
    advance(38);  // 128 s after the loss
    back(3);
    EXPECT_EQ(player_heroes(world()), static_cast<size_t>(NewHeroesPerAddressPerGame));
}

// A LAN party: eight friends behind one address, their connections lost now and then (they
// come back by token, as the game's client does) or closed on purpose (back from the lobby
// with the token it kept, or from a program started again without one), and guests who
// come and go. Seeded, so every run plays the same evening.
TEST_F(Returning, ALanPartysPlayersBackByTokenGetTheirOwnHeroesAndNewcomersGetInWhenTheyAreTold) {
    start(without_exemption());
    const char* from = "127.0.0.2";
    std::mt19937 rng(34);
    auto chance = [&](unsigned percent) { return rng() % 100 < percent; };
    auto between = [&](int low, int high) {
        return low + static_cast<int>(rng() % static_cast<unsigned>(high - low + 1));
    };

    enum class Away { no, lost, left_with_token, left_without_token };
    struct Player {
        std::string name;
        TestClient* client = nullptr;
        uint64_t token = 0;
        int32_t first_hero = 0;
        int32_t hero = 0;
        bool kept = true;
        Away away = Away::no;
        double left_at = 0;
        double back_at = 0;     // when it comes back, or tries again after a refusal
        bool retrying = false;  // refused before on this return
        bool told = false;      // refused with a time, which has come
        uint64_t joins_seen = 0;
        double leaves_at = 0;  // guests only
    };
    double now = 0;
    uint64_t joins = 0;
    int told = 0;  // refusals that named a time

    // Joins; true when in, else the refusal.
    auto enter = [&](Player& p, uint64_t token, std::string& refusal) {
        TestClient& c = join(HeroRole, p.name, token, from);
        if (!c.welcome()) {
            refusal = c.refusal().value_or("(no answer)");
            std::erase_if(clients_, [&](const auto& u) { return u.get() == &c; });
            return false;
        }
        p.client = &c;
        p.token = c.welcome()->token;
        p.hero = c.welcome()->hero_id;
        ++joins;
        return true;
    };
    auto leave = [&](Player& p, bool on_purpose) {
        TestClient* c = p.client;
        c->disconnect(on_purpose ? DeliberateLeave : 0);
        EXPECT_TRUE(pump_until([&] { return c->disconnected; }));
        std::erase_if(clients_, [&](const auto& u) { return u.get() == p.client; });
        p.client = nullptr;
        p.left_at = now;
    };
    // A refusal either is the address's bound on players at once, or says when to come back.
    auto note_refusal = [&](Player& p, const std::string& refusal) {
        p.retrying = true;
        p.joins_seen = joins;
        if (starts_with(refusal, AddressFullText)) {
            p.told = false;
            p.back_at = now + 5;
            return false;
        }
        const int64_t wait = seconds_in(refusal);
        EXPECT_GT(wait, 0) << p.name << ": " << refusal;
        p.told = wait > 0;
        told += p.told;
        p.back_at = now + static_cast<double>(std::max<int64_t>(wait, 5));
        return true;
    };

    std::vector<Player> friends(8);
    for (size_t i = 0; i < friends.size(); ++i) {
        friends[i].name = "Kin " + std::to_string(i);
        std::string refusal;
        ASSERT_TRUE(enter(friends[i], 0, refusal)) << refusal;
        friends[i].first_hero = friends[i].hero;
    }
    std::vector<Player> guests;

    struct Tally {
        int returns = 0, own = 0, other = 0, refused_full = 0, refused_told = 0;
    };
    Tally lost, with_token, without_token;
    int in_when_told = 0, lost_returns_inside_window = 0;
    auto tally_of = [&](Away away) -> Tally& {
        return away == Away::lost ? lost : away == Away::left_with_token ? with_token : without_token;
    };
    auto seated = [&] {
        size_t n = 0;
        for (const Player& p : friends) n += p.client != nullptr;
        for (const Player& g : guests) n += g.client != nullptr;
        return n;
    };
    // A player told when to come back gets in then, unless the address is full or another
    // player got in first (one back by token takes back the hero that would have been free).
    auto check_told = [&](Player& p, bool in, const std::string& refusal) {
        if (!p.told) return;
        if (in) ++in_when_told;
        if (p.joins_seen == joins) {
            EXPECT_TRUE(in || starts_with(refusal, AddressFullText)) << p.name << " at " << now << ": " << refusal;
        }
    };

    for (int step = 0; lost.returns + with_token.returns + without_token.returns < 72; ++step) {
        ASSERT_LT(step, 2000);
        advance(5);
        now += 5;
        for (Player& p : friends) {
            if (p.away == Away::no || now < p.back_at) continue;
            Tally& tally = tally_of(p.away);
            const int32_t had = p.hero;
            const uint64_t token = p.away == Away::left_without_token ? 0 : p.token;
            std::string refusal;
            const bool in = enter(p, token, refusal);
            if (!p.retrying) ++tally.returns;
            check_told(p, in, refusal);
            if (!in) {
                const bool named_time = note_refusal(p, refusal);
                ++(named_time ? tally.refused_told : tally.refused_full);
                EXPECT_FALSE(named_time && p.away == Away::lost)
                    << "a player back by token is told to wait: " << refusal;
                continue;
            }
            const bool inside_window = now - p.left_at < ReconnectWindowSeconds;
            if (p.away == Away::lost && inside_window) {
                ++lost_returns_inside_window;
                EXPECT_EQ(p.hero, had) << p.name << " came back " << now - p.left_at << " s after losing it";
            }
            ++(p.hero == had ? tally.own : tally.other);
            if (p.hero != p.first_hero) p.kept = false;
            p.away = Away::no;
            p.retrying = p.told = false;
        }
        for (Player& g : guests) {
            if (g.client && now >= g.leaves_at) {
                leave(g, chance(50));
            } else if (!g.client && g.retrying && now >= g.back_at) {
                std::string refusal;
                const bool in = enter(g, 0, refusal);
                check_told(g, in, refusal);
                if (in)
                    g.leaves_at = now + between(10, 40);
                else if (!note_refusal(g, refusal))
                    g.retrying = false;  // the address is full: gone
                if (in) g.retrying = g.told = false;
            }
        }
        std::erase_if(guests, [](const Player& g) { return !g.client && !g.retrying; });
        for (Player& p : friends) {
            if (!p.client || !chance(12)) continue;
            const unsigned kind = rng() % 10;
            p.away = kind < 5 ? Away::lost : kind < 8 ? Away::left_with_token : Away::left_without_token;
            leave(p, p.away != Away::lost);
            p.back_at = now + between(5, 60);
        }
        if (seated() < friends.size() && chance(25)) {
            Player g;
            g.name = "Guest " + std::to_string(step);
            std::string refusal;
            if (enter(g, 0, refusal)) {
                g.leaves_at = now + between(10, 40);
                guests.push_back(g);
            } else if (note_refusal(g, refusal)) {
                guests.push_back(g);
            }
        }
    }
    int kept = 0;
    for (const Player& p : friends) kept += p.kept;
    std::printf(
        "returns after a lost connection: %d (%d inside the window), own hero %d, another %d, refused %d "
        "(address full) %d (told when)\n"
        "returns after leaving, with the token: %d, own %d, another %d, refused %d + %d\n"
        "returns after leaving, without a token: %d, own %d, another %d, refused %d + %d\n"
        "players without a hero to come back to told when to: %d times, in at that time: %d; friends who kept "
        "their hero: %d of %zu\n",
        lost.returns, lost_returns_inside_window, lost.own, lost.other, lost.refused_full, lost.refused_told,
        with_token.returns, with_token.own, with_token.other, with_token.refused_full, with_token.refused_told,
        without_token.returns, without_token.own, without_token.other, without_token.refused_full,
        without_token.refused_told, told, in_when_told, kept, friends.size());
    EXPECT_EQ(lost.other, 0);
    EXPECT_GT(lost_returns_inside_window, 10);
    EXPECT_GT(told, 0);
    EXPECT_GT(in_when_told, 0);
}

}  // namespace
}  // namespace vh::net::test
