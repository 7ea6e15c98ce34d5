#include "net/transport.h"

#include <enet/enet.h>
#include <enet/time.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace vh::net {

namespace {

int message_id(const ENetPacket* packet) { return packet->dataLength > 0 ? packet->data[0] : -1; }

size_t packet_bytes(ENetList& list) {
    size_t n = 0;
    for (ENetListIterator it = enet_list_begin(&list); it != enet_list_end(&list); it = enet_list_next(it)) {
        const auto* command = reinterpret_cast<const ENetIncomingCommand*>(it);
        if (command->packet != nullptr) n += command->packet->dataLength;
    }
    return n;
}

// ENet counts every message it starts to take in against the peer's waiting-data limit,
// and takes the count back only when the program receives it. A snapshot that never
// arrived whole (one fragment lost) is dropped later and stays counted: on a link that
// loses one datagram in ten the count passes ENet's 32 MB within two minutes, and from then
// on ENet refuses all the peer sends, so nothing reliable is acknowledged and the link
// dies. The count is set again to what ENet really holds for the peer.
void recount_waiting_data(ENetPeer& peer) {
    size_t n = packet_bytes(peer.dispatchedCommands);
    for (size_t c = 0; c < peer.channelCount; ++c)
        n += packet_bytes(peer.channels[c].incomingReliableCommands) + packet_bytes(peer.channels[c].incomingUnreliableCommands);
    peer.totalWaitingData = n;
}

}  // namespace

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

ENetPacket* send_watched(ENetPeer* peer, std::uint8_t channel, const std::vector<std::uint8_t>& bytes,
                         void (*done)(ENetPacket*), void* context) {
    if (peer == nullptr) return nullptr;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (packet == nullptr) return nullptr;
    packet->userData = context;
    packet->freeCallback = done;
    if (enet_peer_send(peer, channel, packet) != 0) {
        enet_packet_destroy(packet);
        return nullptr;
    }
    return packet;
}

bool delivered(const ENetPacket* packet) { return (packet->flags & ENET_PACKET_FLAG_SENT) != 0; }

bool reliable_resend_pending(ENetPeer* peer, int skip_id) {
    if (peer == nullptr) return false;
    for (ENetListIterator it = enet_list_begin(&peer->sentReliableCommands); it != enet_list_end(&peer->sentReliableCommands);
         it = enet_list_next(it)) {
        // ENet's own pings do not count: they carry no message, and a ruler, who sends
        // nothing unasked, is pinged twice a second.
        const auto* command = reinterpret_cast<const ENetOutgoingCommand*>(it);
        if (command->packet != nullptr && command->sendAttempts > 1 && message_id(command->packet) != skip_id) return true;
    }
    return false;
}

void ease_lossy_links(ENetHost* host) {
    if (host == nullptr) return;
    for (size_t i = 0; i < host->peerCount; ++i) {
        ENetPeer& peer = host->peers[i];
        if (peer.state == ENET_PEER_STATE_DISCONNECTED || peer.state == ENET_PEER_STATE_ZOMBIE) continue;
        recount_waiting_data(peer);
        // Jitter reads to ENet as congestion: every round trip slower than the fastest of
        // late closes the throttle a little, and at its bottom 31 of 32 snapshots are dropped
        // before they leave and the reliable window is one datagram. Set only once connected:
        // the handshake checks that both ends still agree on the throttle's settings.
        if (peer.state == ENET_PEER_STATE_CONNECTED) {
            peer.packetThrottleDeceleration = 0;
            peer.packetThrottle = peer.packetThrottleLimit;
        }
        if (peer.timeoutMinimum != LostAfterMs) enet_peer_timeout(&peer, ENET_PEER_TIMEOUT_LIMIT, LostAfterMs, ENET_PEER_TIMEOUT_MAXIMUM);
        // No backing off past one round-trip estimate: ENet doubles the wait before every
        // resend, so on a lossy link a message lost a few times waits many seconds (and
        // holds up all that follows it), and ENet gives the link up at its sixth loss.
        const enet_uint32 cap = std::max<enet_uint32>(ResendFloorMs, peer.roundTripTime + 4 * peer.roundTripTimeVariance);
        bool any = false;
        enet_uint32 next = 0;
        for (ENetListIterator it = enet_list_begin(&peer.sentReliableCommands); it != enet_list_end(&peer.sentReliableCommands);
             it = enet_list_next(it)) {
            auto* command = reinterpret_cast<ENetOutgoingCommand*>(it);
            command->roundTripTimeout = std::min(command->roundTripTimeout, cap);
            // ENet gives the link up once a message waits this long between resends and
            // nothing at all has been acknowledged for the peer's minimum time-out.
            command->roundTripTimeoutLimit = std::min(command->roundTripTimeoutLimit, cap);
            const enet_uint32 due = command->sentTime + command->roundTripTimeout;
            if (!any || ENET_TIME_LESS(due, next)) next = due;
            any = true;
        }
        // ENet looks at its resends again only at this time; make it the earliest one due.
        if (any && ENET_TIME_LESS(next, peer.nextTimeout)) peer.nextTimeout = next;
    }
}

PendingMessages reliable_messages_pending(ENetPeer* peer, std::uint8_t id) {
    PendingMessages pending;
    if (peer == nullptr) return pending;
    // A message's fragments may lie in both lists while some are resent: count each once.
    std::vector<const ENetPacket*> seen;
    for (ENetList* list : {&peer->outgoingCommands, &peer->sentReliableCommands}) {
        for (ENetListIterator it = enet_list_begin(list); it != enet_list_end(list); it = enet_list_next(it)) {
            const auto* command = reinterpret_cast<const ENetOutgoingCommand*>(it);
            const ENetPacket* packet = command->packet;
            if (packet == nullptr || !(packet->flags & ENET_PACKET_FLAG_RELIABLE) || message_id(packet) != id) continue;
            pending.resent |= command->sendAttempts > 1;
            if (std::find(seen.begin(), seen.end(), packet) == seen.end()) seen.push_back(packet);
        }
    }
    pending.messages = seen.size();
    return pending;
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
