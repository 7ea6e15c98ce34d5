#pragma once
// The network layer's real time: steady-clock nanoseconds, the unit of the clocks that
// tests hand the server and the client in its place.
#include <chrono>
#include <cstdint>

namespace vh::net {

inline std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace vh::net
