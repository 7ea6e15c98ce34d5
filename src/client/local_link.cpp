#include "client/local_link.h"

#include <algorithm>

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
    tick_accumulator_ += std::min(dt, MaxStep) * 20.0 * speed_;
    int ran = 0;
    while (tick_accumulator_ >= 1.0 && ran < MaxTicksPerUpdate && game_.world().outcome == Outcome::running) {
        tick();
        tick_accumulator_ -= 1.0;
        ++ran;
    }
    // A debt beyond one update's work would only grow while the machine cannot keep up.
    tick_accumulator_ = std::min(tick_accumulator_, double{MaxTicksPerUpdate});
}

void LocalLink::run_until(int64_t target) {
    while (game_.world().outcome == Outcome::running && game_.world().tick < target) tick();
}

}  // namespace vh::client
