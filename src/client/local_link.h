#pragma once
// A game run in this process on the main thread, in real time scaled by a speed,
// with the scripted ruler as an optional autopilot.

#include <cstdint>
#include <string>

#include "client/link.h"
#include "game/game.h"
#include "game/scripted_ruler.h"

namespace vh::client {

class LocalLink : public Link {
public:
    // Hero commands of the local player, forwarded to the game with its hero id.
    struct LocalHero : HeroCommands {
        LocalHero(Game* game, int32_t hero_id) : game(game), hero_id(hero_id) {}
        void set_input(const HeroInput& input) override { game->set_input(hero_id, input); }
        bool sign_on(int32_t bounty) override { return game->sign_on(hero_id, bounty); }
        void leave_bounty() override { game->leave_bounty(hero_id); }
        bool buy_gear() override { return game->buy_gear(hero_id); }

        Game* game;
        int32_t hero_id = 0;
    };

    // Ticks one update runs at most; at most as many again are carried to later updates.
    static constexpr int MaxTicksPerUpdate = 2000;
    // Real seconds one update accounts for at most.
    static constexpr double MaxStep = 0.25;

    // A hero player gets a player-controlled hero named `name`; a ruler gets none.
    LocalLink(const Rules& rules, uint64_t seed, bool hero, const std::string& name);
    LocalLink(const LocalLink&) = delete;
    LocalLink& operator=(const LocalLink&) = delete;

    void update(double dt) override;
    const World& world() const override { return game_.world(); }
    RulerCommands& ruler() override { return game_; }
    HeroCommands& hero() override { return local_hero_; }
    int32_t my_hero_id() const override { return local_hero_.hero_id; }
    bool is_local() const override { return true; }
    int32_t speed() const override { return speed_; }
    void set_speed(int32_t speed) override;
    bool autopilot() const override { return autopilot_; }
    void set_autopilot(bool on) override { autopilot_ = on; }
    bool waiting_for_ruler() const override { return false; }
    std::string status_text() const override { return {}; }

    // Runs ticks as fast as it can until the target tick or the game's end.
    void run_until(int64_t tick);
    double tick_accumulator() const { return tick_accumulator_; }

private:
    void tick();

    Game game_;
    LocalHero local_hero_;
    ScriptedRuler scripted_ruler_;
    bool autopilot_ = false;
    int32_t speed_ = 1;
    double tick_accumulator_ = 0;
};

}  // namespace vh::client
