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

// ENet's rules for a poor link, set for every peer of the host; called after each service
// on both ends. ENet was made for links that lose little: on a lossy, jittery one it
// throttles the unreliable messages (the snapshots) away, shrinks the reliable window to one
// datagram, waits twice as long before each resend, calls a live link lost once one message
// has failed six times in a row, and counts every snapshot that lost a fragment against the
// peer's waiting-data limit for good, until after a minute or two it takes nothing more
// from the peer. Here the throttle stays open, a resend waits no longer than the round-trip
// estimate (at least ResendFloorMs, with the largest spread of round trips ENet saw of late),
// a link is lost once nothing sent over it has been acknowledged for LostAfterMs, and the
// waiting data is what ENet really holds.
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

// Datagrams ENet sends a message of this many bytes to the peer in.
std::size_t datagrams_for(const ENetPeer* peer, std::size_t bytes);

// How many of the reliable datagrams to a peer have had to be sent again of late, for a
// lost datagram or a lost acknowledgement. The owner tells it what it queues and has it
// read ENet's count of resends after every service.
class ResendRate {
public:
    void queued(std::size_t datagrams);
    // Gives the resends since the last update.
    std::uint64_t update(const ENetPeer* peer);
    // Resends per datagram sent, 0 to 1; 0 until enough have gone to tell.
    double rate() const;

private:
    double sent_ = 0;
    double resent_ = 0;
    std::uint32_t lost_seen_ = 0;  // ENet's count when last read
};

// An unreliable message that can be sent again as the same message: ENet at the far end
// puts together the pieces of all its copies, so it arrives whole once each of its
// datagrams has come through in any one copy; a copy after that is dropped there.
class RepeatedMessage {
public:
    RepeatedMessage() = default;
    ~RepeatedMessage() { clear(); }
    RepeatedMessage(RepeatedMessage&& other) noexcept;
    RepeatedMessage& operator=(RepeatedMessage&& other) noexcept;

    // Queues the bytes unreliably as send_packet does; when `keep`, holds on to them for repeat().
    bool send(ENetPeer* peer, std::uint8_t channel, const std::vector<std::uint8_t>& bytes, bool keep);
    // Queues the kept message's datagrams again. False, sending nothing, when none is kept or
    // the far end would drop the copy anyway (a later message went on its channel, or the
    // connection is another one).
    bool repeat();
    void clear();
    // Bytes of the kept message; 0 for none.
    std::size_t size() const;

private:
    ENetPeer* peer_ = nullptr;
    std::uint32_t connect_id_ = 0;
    std::uint8_t channel_ = 0;
    ENetPacket* packet_ = nullptr;        // one reference of our own
    std::vector<std::uint8_t> commands_;  // ENet's commands that carried it, as they were queued
};

// Starts ENet once per process (later calls return the first result).
bool init_networking();

}  // namespace vh::net
