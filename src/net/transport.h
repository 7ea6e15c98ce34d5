#pragma once
// The only place the codec touches ENet: starting it, queueing one message and
// asking whether a peer's reliable messages are getting through.
#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;
typedef struct _ENetPacket ENetPacket;

namespace vh::net {

// Queues a copy of `bytes` on the peer's channel; it leaves at the host's next
// service or flush. A refused send is dropped; the result says whether it was queued.
bool send_packet(ENetPeer* peer, std::uint8_t channel, const std::vector<std::uint8_t>& bytes, bool reliable);

// A reliable message to the peer (other than one with the id skip_id) has been sent more
// than once and is not acknowledged yet: something the peer must have was lost on the way.
bool reliable_resend_pending(ENetPeer* peer, int skip_id = -1);

// ENet's rules for a poor link, set for every peer of the host; called after each service
// on both ends. ENet was made for links that lose little: on a lossy, jittery one it
// throttles the unreliable messages (the snapshots) away, shrinks the reliable window to one
// datagram, waits twice as long before each resend, calls a live link lost once one message
// has failed six times in a row, and counts every snapshot that lost a fragment against the
// peer's waiting-data limit for good, until after a minute or two it takes nothing more
// from the peer. Here the throttle stays open, a resend waits no longer than the round-trip
// estimate (at least ResendFloorMs), a link is lost once nothing sent over it has been
// acknowledged for LostAfterMs, and the waiting data is what ENet really holds.
void ease_lossy_links(ENetHost* host);
inline constexpr std::uint32_t ResendFloorMs = 200;
inline constexpr std::uint32_t LostAfterMs = 15000;

// Reliable messages with this id queued for the peer or on their way, not yet acknowledged,
// and whether a piece of one has had to be sent again.
struct PendingMessages {
    std::size_t messages = 0;
    bool resent = false;
};
PendingMessages reliable_messages_pending(ENetPeer* peer, std::uint8_t id);
// Queues a reliable message like send_packet and gives its packet (null when refused);
// ENet calls done(packet) when it lets the packet go, with context as the packet's userData:
// acknowledged (see delivered), or dropped with its peer. done may run inside any ENet call
// on the host, a refused send's included.
ENetPacket* send_watched(ENetPeer* peer, std::uint8_t channel, const std::vector<std::uint8_t>& bytes,
                         void (*done)(ENetPacket*), void* context);
// In done: the peer acknowledged the packet.
bool delivered(const ENetPacket* packet);

// Starts ENet once per process (later calls return the first result).
bool init_networking();

}  // namespace vh::net
