/*
 * Turns any double into a finite speed, zero or more.
 */
#include "net/server_options.h"

#include <cmath>

namespace vh::net {

double sane_speed(double speed) {
    if (std::isnan(speed)) return 1.0;
    // Tested before isinf, so negative infinity gives 0, not MaxSpeed.
    if (speed < 0) return 0.0;
    if (std::isinf(speed)) return MaxSpeed;
    return speed;
}

}  // namespace vh::net
