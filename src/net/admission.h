#pragma once
// Which seat a Hello may have, decided from what the server knows when it comes: the
// admission policy alone, apart from seating the player and sending its Welcome.
#include <cstdint>
#include <string>

#include "game/world.h"
#include "net/protocol.h"

namespace vh::net {

// What the server knows of a Hello and of its seats when the Hello comes.
struct JoinRequest {
    std::int32_t version = ProtocolVersion;
    Role role = Role::hero;
    bool rejoin = false;             // its token is the ruler's (as the ruler) or a hero's (as a hero)
    bool ruler_seated = false;       // a ruler's connection is up
    bool from_ruler_address = false; // from the sitting ruler's own address
    // How much longer the seat of a ruler whose connection was lost is kept against this
    // address, in nanoseconds; 0 when it is not.
    std::int64_t ruler_seat_held_ns = 0;
    bool game_over = false;
    bool seats_full = false;    // every hero seat is taken
    bool address_full = false;  // the address already plays as many heroes as one address may
    // How long until one of those connections, gone quiet, is let go; 0 when none is quiet.
    std::int64_t address_frees_in_ns = 0;
    // Why the address may make no new hero now; empty when it may. Past such a bound a
    // player takes over hero_to_take_over (0: there is none), or is told how long until
    // it gets in (new_hero_in_ns; 0 when that hangs on a player leaving).
    std::string new_hero_bound;
    std::int32_t hero_to_take_over = 0;
    std::int64_t new_hero_in_ns = 0;
};

enum class Admission {
    seat,
    // From the sitting ruler's own address: maybe its program started again while the old
    // connection is not yet known to be gone, so wait for word from that one.
    wait_for_ruler,
    refuse,
};

struct AdmissionDecision {
    Admission admission = Admission::seat;
    std::string refusal;          // the text a refused player is told
    std::int32_t take_over = 0;   // seated on this hero, whose player has gone, instead of a new one
};

AdmissionDecision admit(const JoinRequest& request);

// "try again in N s", N the whole seconds in left_ns rounded up (at least 1).
std::string try_again_in(std::int64_t left_ns);

// The refusal a would-be ruler gets while the seat of a ruler whose connection was lost
// waits for its token, left_ns before the seat is free.
std::string held_seat_text(std::int64_t left_ns);

// The refusal a would-be ruler from the sitting ruler's address gets when that connection
// said nothing while it waited: the seat is free once ENet gives the connection up,
// left_ns from now at the latest, unless it answers.
std::string quiet_ruler_text(std::int64_t left_ns);

// The refusal of a hero's player whose address plays as many heroes as one may.
inline constexpr const char* AddressFullText = "too many players from this address; try again when one of them leaves";

}  // namespace vh::net
