#include "net/admission.h"

#include <algorithm>
#include <utility>

namespace vh::net {

namespace {

AdmissionDecision refused(std::string text) { return {Admission::refuse, std::move(text), 0}; }

}  // namespace

std::string held_seat_text(int64_t left_ns) {
    constexpr int64_t NsPerSecond = 1'000'000'000;
    const int64_t seconds = (std::max<int64_t>(left_ns, 0) + NsPerSecond - 1) / NsPerSecond;
    return "the ruler's seat is kept for the ruler who just left; try again in " + std::to_string(seconds) + " s";
}

AdmissionDecision admit(const JoinRequest& request) {
    if (request.version != ProtocolVersion)
        return refused("this server speaks protocol version " + std::to_string(ProtocolVersion) + ", the client " +
                       std::to_string(request.version) + "; update both to the same build");
    if (request.role == Role::ruler) {
        if (request.rejoin) return {};
        if (request.ruler_seated) {
            if (request.from_ruler_address) return {Admission::wait_for_ruler, {}, 0};
            return refused("this game already has a ruler");
        }
        // The seat waits for the reconnect attempts of a ruler whose connection was lost,
        // against every other address. Nobody holds it, so say why and for how long rather
        // than that the game has a ruler.
        if (request.ruler_seat_held_ns > 0) return refused(held_seat_text(request.ruler_seat_held_ns));
        return {};
    }
    // Only new heroes wait for a seat: a player coming back by token takes back its own.
    if (!request.rejoin) {
        if (request.game_over) return refused("this game is over");
        if (request.seats_full) return refused("every seat is taken; try again when a player leaves");
    }
    // The ruler's one seat is never held back: a LAN party brings its ruler on top of its heroes.
    if (request.address_full) return refused("too many players from this address; try again when one of them leaves");
    // Heroes are never removed, so making them has bounds; past one a player takes over a
    // hero nobody plays rather than being turned away.
    if (!request.rejoin && !request.new_hero_bound.empty()) {
        if (request.hero_to_take_over == 0) return refused(request.new_hero_bound);
        return {Admission::seat, {}, request.hero_to_take_over};
    }
    return {};
}

}  // namespace vh::net
