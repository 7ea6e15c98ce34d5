#pragma once
// Real time turned into whole game ticks, for every owner that runs a game.

#include <algorithm>

#include "game/world.h"

namespace vh {

// Adds the ticks that `seconds` of real time owe at `speed` to `owed`, then calls
// `tick` while a whole tick is owed and `running()` holds, at most `cap` times.
// At most `cap` ticks stay owed afterwards: a larger debt would only grow while the
// machine cannot keep up. Returns the number of ticks run.
template <class Running, class Tick>
int run_fixed_steps(double& owed, double seconds, double speed, int cap, Running running, Tick tick) {
    owed += seconds * speed * TicksPerSecond;
    int ran = 0;
    for (; ran < cap && owed >= 1.0 && running(); ++ran) {
        tick();
        owed -= 1.0;
    }
    owed = std::min(owed, static_cast<double>(cap));
    return ran;
}

}  // namespace vh
