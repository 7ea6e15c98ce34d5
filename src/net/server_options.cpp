#include "net/server_options.h"

#include <algorithm>
#include <cmath>

namespace vh::net {

double sane_speed(double speed) {
    if (std::isnan(speed)) return 1.0;
    return std::clamp(speed, 0.0, MaxSpeed);
}

}  // namespace vh::net
