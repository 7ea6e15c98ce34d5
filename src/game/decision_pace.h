#pragma once
// The pace of a scripted decision that reads a world whose tick may come from the
// network: at most once every `period` ticks, without overflow at any tick, and at once
// when the tick has gone back below the last decision's (a new game: the server behind
// the mirror restarted).

#include <cstdint>
#include <limits>

namespace vh {

// Whether a decision is due at `tick`; when it is, `next` (0 at the start) moves on to
// tick + period. Near the top of the range `next` stays at the top, and no decision is
// due there again until the tick goes back.
inline bool decision_due(int64_t& next, int64_t tick, int64_t period) {
    constexpr int64_t top = std::numeric_limits<int64_t>::max();
    constexpr int64_t bottom = std::numeric_limits<int64_t>::min();
    // The last decision was at next - period, or later when next stayed at the top.
    if (next >= bottom + period && tick < next - period) next = tick;
    if (tick < next || next == top) return false;
    next = tick > top - period ? top : tick + period;
    return true;
}

}  // namespace vh
