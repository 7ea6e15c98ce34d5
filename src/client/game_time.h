#pragma once

#include <cstdint>
#include <string>

namespace vh::client {

// A tick count (20 to the second, 0 or more) as hours:minutes:seconds; odd ticks are dropped.
std::string format_game_time(int64_t ticks);

} // namespace vh::client
