#pragma once
// What the owner of a game server chooses: port, seed, settings, pace and printing.

#include <cstddef>
#include <cstdint>

#include "game/rules.h"
#include "net/protocol.h"

namespace vh::net {

struct ServerOptions {
    uint16_t port = DefaultPort;
    uint64_t seed = 42;
    Rules rules{};
    double speed = 1.0;       // game seconds per real second
    bool auto_ruler = false;  // the scripted ruler plays while no ruler is connected
    int32_t snapshot_rate = 20;  // snapshots per real second
    // Seats for heroes' players at once. The ruler's seat comes on top, so a game full of
    // heroes still gets its ruler, and ENet has a few slots more for connections still joining.
    size_t peer_limit = 16;
    bool print_log = true;  // print every new chronicle line on standard output
    // Loopback peers skip the per-address limits, so local games and tests on one
    // machine can seat every player.
    bool loopback_exempt = true;
};

// The pace that stands in for an infinite speed; one update runs at most 100000 ticks anyway.
inline constexpr double MaxSpeed = 1e6;

// A speed the update loop can live with: NaN becomes 1, a negative speed 0 (the
// game stands still), infinity MaxSpeed (a still clock would make 0 x infinity,
// NaN, of the ticks owed). Every other speed is kept as given.
double sane_speed(double speed);

}  // namespace vh::net
