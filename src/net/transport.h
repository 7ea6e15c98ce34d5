#pragma once
// The only place the codec touches ENet: starting it, queueing one message and
// asking whether a peer's reliable messages are getting through.
#include <cstdint>
#include <vector>

typedef struct _ENetPeer ENetPeer;

namespace vh::net {

// Queues a copy of `bytes` on the peer's channel; it leaves at the host's next
// service or flush. A refused send is dropped; the result says whether it was queued.
bool send_packet(ENetPeer* peer, std::uint8_t channel, const std::vector<std::uint8_t>& bytes, bool reliable);

// A reliable message to the peer has been sent more than once and is not acknowledged
// yet: something the peer must have was lost on the way, and ENet waits twice as long
// before each further try.
bool reliable_resend_pending(ENetPeer* peer);

// Starts ENet once per process (later calls return the first result).
bool init_networking();

}  // namespace vh::net
