#pragma once
// The hero view's animation rules as functions of one actor's state, so the
// clip choice can be checked without a world or a device.

#include <glm/glm.hpp>

#include "client/hero/world_view.h"

namespace vh::client {

// Measures the actor's ground speed and facing from its drawn position and
// advances its animator by dt. The first call only records the position.
void follow_position(AnimState& state, glm::vec3 position, float dt);

// Death (played once) beats attack, which beats locomotion at `pace` (units
// per second) while the smoothed speed says the actor moves, else idle.
void choose_clip(AnimState& state, const AnimSet& set, bool dead, bool fighting, float pace);

}  // namespace vh::client
