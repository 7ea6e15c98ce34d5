// The game of scripts/headless.sh with the programs' timing but none of their real time:
// the bots' scripts read a mirror that is renewed every snapshot, as many ticks apart as
// the script's speed makes them, and steer the real game through their commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bot/scripted_hero.h"
#include "game/game.h"
#include "game/scripted_ruler.h"

namespace vh::bot {
namespace {

// One bot's hero commands, reaching the game as the server hands them on.
struct BotHero : HeroCommands {
    BotHero(Game& game, int32_t id) : game(game), id(id) {}
    void set_input(const HeroInput& input) override { game.set_input(id, input); }
    bool sign_on(int32_t bounty) override { return game.sign_on(id, bounty); }
    void leave_bounty() override { game.leave_bounty(id); }
    bool buy_gear() override { return game.buy_gear(id); }

    Game& game;
    int32_t id;
    HeroScript script;
};

struct Earnings {
    int64_t gold = 0;
    int32_t bounties = 0;
};

// Plays `minutes` game minutes with a ruler and three hero bots that see a snapshot every
// `snapshot_ticks` ticks (the server sends 20 a second, so a game at speed S has S ticks
// between two); what each bot's hero earned.
std::vector<Earnings> play(uint64_t seed, int64_t snapshot_ticks, int64_t minutes) {
    Game game(Rules{}, seed);
    std::vector<BotHero> bots;
    bots.reserve(3);
    for (const char* name : {"Ada", "Bram", "Esk"}) bots.emplace_back(game, game.add_player_hero(name));
    ScriptedRuler ruler;
    const int64_t end = minutes * 60 * TicksPerSecond;
    while (game.world().tick < end && game.world().outcome == Outcome::running) {
        const World mirror = game.world();
        ruler.update(mirror, game);
        for (BotHero& bot : bots) bot_hero_step(bot.script, mirror, bot.id, bot);
        for (int64_t i = 0; i < snapshot_ticks && game.world().outcome == Outcome::running; ++i) game.step();
    }
    std::vector<Earnings> out;
    for (const BotHero& bot : bots) {
        const Hero& h = *game.world().find_hero(bot.id);
        out.push_back({h.bounty_gold, h.bounties});
    }
    return out;
}

// At the script's own speed (40: two snapshots are 40 ticks apart) a hero bot still steers
// between two snapshots: in the first 20 game minutes each one signs on to bounties and
// gets paid. (At 200 times game speed most of them earn nothing.) Over the real programs
// this varies with the timing of every message; here it does not, so each bot is held to it.
TEST(ScriptSpeed, HeroBotsEarnBountiesAtTheScriptsOwnSpeed) {
    for (uint64_t seed : {2026, 7}) {
        const std::vector<Earnings> earned = play(seed, 40, 20);
        for (size_t i = 0; i < earned.size(); ++i) {
            EXPECT_GT(earned[i].gold, 0) << "seed " << seed << ", bot " << i;
            EXPECT_GT(earned[i].bounties, 0) << "seed " << seed << ", bot " << i;
        }
    }
}

}  // namespace
}  // namespace vh::bot
