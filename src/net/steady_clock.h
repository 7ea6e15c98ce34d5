#pragma once
// The network layer's real time: steady-clock nanoseconds, the unit of the clocks that
// tests hand the server and the client in its place.
#include <chrono>
#include <cstdint>

namespace vh::net {

inline constexpr std::int64_t NsPerSecond = 1'000'000'000;

inline std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr std::int64_t ms_ns(std::int64_t ms) { return ms * (NsPerSecond / 1000); }
constexpr std::int64_t seconds_ns(double seconds) { return static_cast<std::int64_t>(seconds * NsPerSecond); }
constexpr double ns_seconds(std::int64_t ns) { return static_cast<double>(ns) / NsPerSecond; }
// Whole seconds, rounded up, as a refusal says when to try again; at least 1.
constexpr std::int64_t whole_seconds_up(std::int64_t ns) {
    return ns <= NsPerSecond ? 1 : (ns + NsPerSecond - 1) / NsPerSecond;
}

}  // namespace vh::net
