#include "net/transport.h"

#include <enet/enet.h>

#include <cstdlib>
#include <mutex>

namespace vh::net {

bool send_packet(ENetPeer* peer, std::uint8_t channel, const std::vector<std::uint8_t>& bytes, bool reliable) {
    if (peer == nullptr) return false;
    const enet_uint32 flags = reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
    if (packet == nullptr) return false;
    // On success ENet owns the packet; on failure it is ours to free.
    if (enet_peer_send(peer, channel, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

bool reliable_resend_pending(ENetPeer* peer) {
    if (peer == nullptr) return false;
    for (ENetListIterator it = enet_list_begin(&peer->sentReliableCommands); it != enet_list_end(&peer->sentReliableCommands);
         it = enet_list_next(it)) {
        // ENet's own pings do not count: they carry no message, and a ruler, who sends
        // nothing unasked, is pinged twice a second.
        const auto* command = reinterpret_cast<const ENetOutgoingCommand*>(it);
        if (command->packet != nullptr && command->sendAttempts > 1) return true;
    }
    return false;
}

bool init_networking() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        started = enet_initialize() == 0;
        if (started) std::atexit(enet_deinitialize);
    });
    return started;
}

}  // namespace vh::net
