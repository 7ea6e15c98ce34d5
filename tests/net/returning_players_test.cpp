// Players who leave and come back without their token (back from the lobby, a restarted
// program) past the bounds on heroes made: they take over a hero nobody plays rather than
// being locked out, while the world stops growing and a player on its way back keeps its own.
#include <gtest/gtest.h>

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

// Joins from the address and leaves, on purpose (the game's client marks it) or lost; the
// next comes a tenth of a second later.
Welcome join_and_leave(ServerTest& t, const char* from, const std::string& name, bool on_purpose) {
    const size_t others = t.server().session_count();
    TestClient& c = t.join(HeroRole, name, 0, from);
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

// Every player hero made, all from one address, their players' connections lost.
class FullGame : public Returning {
public:
    void fill() {
        start();  // loopback is exempt from the per-address bounds: the game's own bound holds
        for (size_t i = 0; i < MaxPlayerHeroes; ++i)
            made_.push_back(join_and_leave(*this, "127.0.0.2", "Kin " + std::to_string(i), false));
        ASSERT_EQ(player_heroes(world()), MaxPlayerHeroes);
    }
    std::vector<Welcome> made_;
};

TEST_F(FullGame, AnotherAddressTakesOverOnlyAHeroWhosePlayerCanNoLongerBeOnTheWayBack) {
    fill();
    // Each player may still be reconnecting with its token.
    EXPECT_EQ(join(HeroRole, "Newcomer", 0, "127.0.0.3").refusal(), "this game is full");
    clients_.clear();
    TestClient& back = join(HeroRole, "Kin 5", made_[5].token, "127.0.0.2");
    ASSERT_TRUE(back.welcome().has_value());
    EXPECT_EQ(back.welcome()->hero_id, made_[5].hero_id);
    back.disconnect(DeliberateLeave);
    ASSERT_TRUE(pump_until([&] { return server().session_count() == 0; }));
    clients_.clear();

    // Once the window has passed, the hero left longest ago goes to the newcomer.
    advance(ReconnectWindowSeconds + 1);
    TestClient& newcomer = join(HeroRole, "Newcomer", 0, "127.0.0.3");
    ASSERT_TRUE(newcomer.welcome().has_value()) << newcomer.refusal().value_or("");
    EXPECT_EQ(newcomer.welcome()->hero_id, made_[0].hero_id);
    EXPECT_EQ(player_heroes(world()), MaxPlayerHeroes);

    // The old player's token no longer takes it back: it comes back as a player without one.
    TestClient& old = join(HeroRole, "Kin 0", made_[0].token, "127.0.0.2");
    ASSERT_TRUE(old.welcome().has_value()) << old.refusal().value_or("");
    EXPECT_NE(old.welcome()->hero_id, made_[0].hero_id);
    EXPECT_TRUE(newcomer.connected);
    EXPECT_FALSE(newcomer.disconnected);
}

TEST_F(FullGame, ThePlayersOwnAddressGetsOneOfItsHeroesAtOnceThatOfItsNameFirst) {
    fill();
    // Back without its token, under its name: its own hero, though others were left earlier.
    TestClient& seven = join(HeroRole, "Kin 7", 0, "127.0.0.2");
    ASSERT_TRUE(seven.welcome().has_value()) << seven.refusal().value_or("");
    EXPECT_EQ(seven.welcome()->hero_id, made_[7].hero_id);
    // Under another name: the hero left longest ago, but one whose player left on purpose
    // goes before one whose player may be reconnecting.
    EXPECT_EQ(join_and_leave(*this, "127.0.0.2", "Stranger", true).hero_id, made_[0].hero_id);
    EXPECT_EQ(join_and_leave(*this, "127.0.0.2", "Stranger", true).hero_id, made_[0].hero_id);
    EXPECT_EQ(join_and_leave(*this, "127.0.0.2", "Other", false).hero_id, made_[0].hero_id);
    EXPECT_EQ(join_and_leave(*this, "127.0.0.2", "Another", false).hero_id, made_[1].hero_id);
    // A hero goes by the name of the player who last played it.
    EXPECT_EQ(join_and_leave(*this, "127.0.0.2", "Other", false).hero_id, made_[0].hero_id);
    EXPECT_EQ(player_heroes(world()), MaxPlayerHeroes);
}

}  // namespace
}  // namespace vh::net::test
