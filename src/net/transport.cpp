#include "net/transport.h"

#include <enet/enet.h>
#include <enet/time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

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
        // The spread is the largest of late: every datagram of one message is acknowledged
        // at once, and those like samples shrink ENet's current spread to nearly nothing,
        // so the next message that takes a little longer would be sent twice.
        const enet_uint32 spread =
            std::max({peer.roundTripTimeVariance, peer.highestRoundTripTimeVariance, peer.lastRoundTripTimeVariance});
        const enet_uint32 cap = std::max<enet_uint32>(ResendFloorMs, peer.roundTripTime + 4 * spread);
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

std::size_t datagrams_for(const ENetPeer* peer, std::size_t bytes) {
    // ENet cuts a message into pieces once it is longer than one piece.
    const std::size_t mtu = peer != nullptr ? peer->mtu : static_cast<std::size_t>(ENET_HOST_DEFAULT_MTU);
    const std::size_t piece = mtu - sizeof(ENetProtocolHeader) - sizeof(ENetProtocolSendFragment);
    return bytes <= piece ? 1 : (bytes + piece - 1) / piece;
}

void ResendRate::queued(std::size_t datagrams) {
    sent_ += static_cast<double>(datagrams);
    // Only the last few hundred datagrams count.
    if (sent_ + resent_ > 400) {
        sent_ /= 2;
        resent_ /= 2;
    }
}

std::uint64_t ResendRate::update(const ENetPeer* peer) {
    if (peer == nullptr) return 0;
    // ENet counts a resend of a reliable command as a loss, and starts again from 0 every ten seconds.
    const std::uint32_t lost = peer->packetsLost;
    const std::uint32_t resends = lost >= lost_seen_ ? lost - lost_seen_ : lost;
    lost_seen_ = lost;
    resent_ += resends;
    return resends;
}

double ResendRate::rate() const {
    if (sent_ + resent_ < 50) return 0;
    return resent_ / (sent_ + resent_);
}

RepeatedMessage::RepeatedMessage(RepeatedMessage&& other) noexcept { *this = std::move(other); }

RepeatedMessage& RepeatedMessage::operator=(RepeatedMessage&& other) noexcept {
    if (this != &other) {
        clear();
        peer_ = std::exchange(other.peer_, nullptr);
        connect_id_ = other.connect_id_;
        channel_ = other.channel_;
        packet_ = std::exchange(other.packet_, nullptr);
        commands_ = std::move(other.commands_);
        other.commands_.clear();
    }
    return *this;
}

bool RepeatedMessage::send(ENetPeer* peer, std::uint8_t channel, const std::vector<std::uint8_t>& bytes, bool keep) {
    clear();
    if (peer == nullptr) return false;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT);
    if (packet == nullptr) return false;
    if (enet_peer_send(peer, channel, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    if (!keep) return true;
    // Its commands are the last ones queued for the peer.
    ENetList& queue = peer->outgoingCommands;
    ENetListIterator first = enet_list_end(&queue);
    while (enet_list_previous(first) != enet_list_end(&queue) &&
           reinterpret_cast<const ENetOutgoingCommand*>(enet_list_previous(first))->packet == packet)
        first = enet_list_previous(first);
    for (ENetListIterator it = first; it != enet_list_end(&queue); it = enet_list_next(it)) {
        const auto* command = reinterpret_cast<const ENetOutgoingCommand*>(it);
        // ENet sends one unreliable message in 65536 on a channel reliably, to start its
        // numbers again; that one needs no copies.
        if (command->command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE) {
            commands_.clear();
            return true;
        }
        const auto* raw = reinterpret_cast<const std::uint8_t*>(command);
        commands_.insert(commands_.end(), raw, raw + sizeof(ENetOutgoingCommand));
    }
    if (commands_.empty()) return true;
    peer_ = peer;
    connect_id_ = peer->connectID;
    channel_ = channel;
    packet_ = packet;
    ++packet_->referenceCount;
    return true;
}

bool RepeatedMessage::repeat() {
    if (packet_ == nullptr || peer_->connectID != connect_id_ || peer_->state != ENET_PEER_STATE_CONNECTED ||
        channel_ >= peer_->channelCount)
        return false;
    ENetOutgoingCommand first;
    std::memcpy(&first, commands_.data(), sizeof first);
    // The far end takes only the newest message of a channel.
    const ENetChannel& channel = peer_->channels[channel_];
    if (channel.outgoingReliableSequenceNumber != first.reliableSequenceNumber ||
        channel.outgoingUnreliableSequenceNumber != first.unreliableSequenceNumber)
        return false;
    // The same commands again, numbers and all; each holds the packet as ENet's own do.
    for (std::size_t at = 0; at < commands_.size(); at += sizeof(ENetOutgoingCommand)) {
        auto* command = static_cast<ENetOutgoingCommand*>(enet_malloc(sizeof(ENetOutgoingCommand)));
        std::memcpy(command, commands_.data() + at, sizeof(ENetOutgoingCommand));
        ++packet_->referenceCount;
        enet_list_insert(enet_list_end(&peer_->outgoingCommands), command);
    }
    return true;
}

std::size_t RepeatedMessage::size() const { return packet_ != nullptr ? packet_->dataLength : 0; }

void RepeatedMessage::clear() {
    if (packet_ != nullptr && --packet_->referenceCount == 0) enet_packet_destroy(packet_);
    packet_ = nullptr;
    peer_ = nullptr;
    commands_.clear();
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
