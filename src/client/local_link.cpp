#include "client/local_link.h"

#include <algorithm>

#include "game/fixed_step.h"

namespace vh::client {

LocalLink::LocalLink(const Rules& rules, uint64_t seed, bool hero, const std::string& name)
    : game_(rules, seed), local_hero_(&game_, 0) {
    if (hero) local_hero_.hero_id = game_.add_player_hero(name);
}

void LocalLink::tick() {
    if (autopilot_) scripted_ruler_.update(game_.world(), game_);
    game_.step();
}

void LocalLink::set_speed(int32_t speed) {
    speed = speed < 0 ? 0 : speed;
    // Ticks owed at the old speed are not the new speed's to run.
    if (speed != speed_) tick_accumulator_ = 0;
    speed_ = speed;
}

void LocalLink::update(double dt) {
    // A paused or finished game owes no ticks, so unpausing never releases a burst.
    if (game_.world().outcome != Outcome::running || speed_ == 0) {
        tick_accumulator_ = 0;
        return;
    }
    run_fixed_steps(
        tick_accumulator_, std::min(dt, MaxStep), speed_, MaxTicksPerUpdate,
        [this] { return game_.world().outcome == Outcome::running; }, [this] { tick(); });
}

void LocalLink::run_until(int64_t target) {
    while (game_.world().outcome == Outcome::running && game_.world().tick < target) tick();
}

}  // namespace vh::client
