/*
 * Splits a tick count at 20 ticks a second into hours, minutes and seconds, so 73230 gives
 * 1:01:01.
 */
#include "client/game_time.h"

#include <cstdio>

namespace vh::client {

std::string format_game_time(int64_t ticks) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(ticks / 72000),
                  static_cast<long long>((ticks / 1200) % 60), static_cast<long long>((ticks / 20) % 60));
    return text;
}

} // namespace vh::client
