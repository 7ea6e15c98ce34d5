#include "net/admission.h"

#include <utility>

#include "net/steady_clock.h"

namespace vh::net {

namespace {

AdmissionDecision refused(std::string text) { return {Admission::refuse, std::move(text), 0}; }

}  // namespace

std::string try_again_in(int64_t left_ns) { return "try again in " + std::to_string(whole_seconds_up(left_ns)) + " s"; }

std::string held_seat_text(int64_t left_ns) {
    return "the ruler's seat is kept for the ruler who just left; " + try_again_in(left_ns);
}

std::string quiet_ruler_text(int64_t left_ns) {
    return "this game already has a ruler, but its connection has gone quiet; " + try_again_in(left_ns);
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
    if (request.address_full) {
        std::string text = AddressFullText;
        if (request.address_frees_in_ns > 0)
            text += " (one that has gone quiet is let go in " +
                    std::to_string(whole_seconds_up(request.address_frees_in_ns)) + " s)";
        return refused(std::move(text));
    }
    // Heroes are never removed, so making them has bounds; past one a player takes over a
    // hero whose player has gone, or is told when one will have.
    if (!request.rejoin && !request.new_hero_bound.empty()) {
        if (request.hero_to_take_over != 0) return {Admission::seat, {}, request.hero_to_take_over};
        return refused(request.new_hero_bound + "; " +
                       (request.new_hero_in_ns > 0 ? try_again_in(request.new_hero_in_ns)
                                                   : std::string("try again when a player leaves")));
    }
    return {};
}

}  // namespace vh::net
