#pragma once

#include <cstdint>
#include <string>

namespace vh {

// A tick count (0 or more) as game hours:minutes:seconds, hours not wrapped; the
// ticks within a second are dropped. The panels and the console's chronicle stamps share it.
std::string format_game_time(int64_t ticks);

}  // namespace vh
