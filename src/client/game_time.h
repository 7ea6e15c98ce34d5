#pragma once

#include "game/game_time.h"

namespace vh::client {

// A tick count as hours:minutes:seconds, the same text as the console's chronicle stamps.
using vh::format_game_time;

} // namespace vh::client
