#pragma once
// Message ids, channels and constants of the game protocol.
#include <cstddef>
#include <cstdint>

namespace vh::net {

inline constexpr std::int32_t ProtocolVersion = 4;
inline constexpr std::uint16_t DefaultPort = 29475;

// ENet disconnect data by which a client marks a deliberate leave. Older clients send 0,
// which the server takes for a lost connection.
inline constexpr std::uint32_t DeliberateLeave = 1;

// What both ends count on. A client whose connection was lost tries this many times to get
// it back, and the server keeps its place for as long as that can take.
inline constexpr int MaxReconnectAttempts = 20;
// A connection attempt fails when no Welcome has come this long after it began, or, once the
// server has answered the connection, this long after that: on a lossy link the handshake
// alone may take seconds, and the server's answer still has to cross. Nanoseconds.
inline constexpr std::int64_t ConnectTimeoutNs = 5'000'000'000;
// A Hello carries at most this much of the player's name. The server keeps far less and
// takes no client packet of 4 kB or more, so a longer name could never join.
inline constexpr std::size_t MaxSentNameBytes = 256;

// Every host has exactly these two channels.
inline constexpr std::uint8_t UnreliableChannel = 0;
inline constexpr std::uint8_t ReliableChannel = 1;
inline constexpr std::size_t ChannelCount = 2;

// The first byte of every packet. 1..9 travel client to server, 0x40..0x43 the other way.
enum class MsgId : std::uint8_t {
    Hello = 0x01,
    Input = 0x02,
    SignOn = 0x03,
    LeaveBounty = 0x04,
    BuyGear = 0x05,
    Build = 0x06,
    PostBounty = 0x07,
    CancelBounty = 0x08,
    Concede = 0x09,
    Welcome = 0x40,
    Refusal = 0x41,
    Snapshot = 0x42,
    Log = 0x43,
};

constexpr bool is_client_message(std::uint8_t id) { return id >= 0x01 && id <= 0x09; }
constexpr bool is_server_message(std::uint8_t id) { return id >= 0x40 && id <= 0x43; }

// Input and Snapshot are replaced by the next one, so they go unreliably on channel 0. (The
// server also sends a peer a snapshot reliably on channel 1 now and then, and on a lossy link
// sends a snapshot's datagrams again in place of the next snapshots.)
constexpr bool is_reliable(MsgId id) { return id != MsgId::Input && id != MsgId::Snapshot; }
constexpr std::uint8_t channel_of(MsgId id) { return is_reliable(id) ? ReliableChannel : UnreliableChannel; }

}  // namespace vh::net
