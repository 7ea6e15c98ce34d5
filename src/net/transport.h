#pragma once
// The only place the codec touches ENet: starting it and queueing one message.
#include <cstdint>
#include <vector>

typedef struct _ENetPeer ENetPeer;

namespace vh::net {

// Queues a copy of `bytes` on the peer's channel; it leaves at the host's next
// service or flush. A refused send is dropped; the result says whether it was queued.
bool send_packet(ENetPeer* peer, std::uint8_t channel, const std::vector<std::uint8_t>& bytes, bool reliable);

// Starts ENet once per process (later calls return the first result).
bool init_networking();

}  // namespace vh::net
