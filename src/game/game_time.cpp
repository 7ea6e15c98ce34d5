/*
 * Converts a tick count into clock text by whole-second division, so 3725 seconds of ticks reads
 * 1:02:05.
 */
#include "game/game_time.h"

#include <cstdio>

#include "game/world.h"

namespace vh {

std::string format_game_time(int64_t ticks) {
    const long long seconds = ticks / TicksPerSecond;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return text;
}

}  // namespace vh
