#pragma once
// The two seams through which a ruler and a hero player act on a game, local or remote.

#include <cstdint>

#include "game/world.h"

namespace vh {

class RulerCommands {
public:
    virtual ~RulerCommands() = default;
    // kind is a BuildingKind; true when built (or sent).
    virtual bool build(int32_t kind) = 0;
    // kind is a BountyKind; the new bounty's id, 0 when refused, -1 once sent by a network client.
    virtual int32_t post_bounty(int32_t kind, int32_t target, int64_t reward, bool objective) = 0;
    virtual bool cancel_bounty(int32_t id) = 0;
    virtual void concede() = 0;
};

// The hero acted on is implied by the object.
class HeroCommands {
public:
    virtual ~HeroCommands() = default;
    virtual void set_input(const HeroInput& input) = 0;
    virtual bool sign_on(int32_t bounty) = 0;
    virtual void leave_bounty() = 0;
    virtual bool buy_gear() = 0;
};

}  // namespace vh
