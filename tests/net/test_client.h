#pragma once
// A bare ENet client for server tests: connects over loopback, sends raw bytes and
// keeps every packet that arrives, so a test can check exact bytes and their order.
#include <enet/enet.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/byte_io.h"
#include "net/client_messages.h"
#include "net/protocol.h"
#include "net/server_messages.h"
#include "net/snapshot.h"
#include "net/transport.h"

namespace vh::net::test {

struct Packet {
    uint8_t channel = 0;
    std::vector<uint8_t> bytes;
    uint8_t id() const { return bytes.empty() ? 0 : bytes[0]; }
};

// A client host bound to `from`, one of loopback's many addresses ("127.0.0.2"), so that
// a server with the loopback exemption off sees it as an address of its own; any when null.
inline ENetHost* client_host(const char* from, size_t peers) {
    init_networking();
    ENetAddress address{};
    if (from) enet_address_set_host(&address, from);
    return enet_host_create(from ? &address : nullptr, peers, ChannelCount, 0, 0);
}

class TestClient {
public:
    explicit TestClient(const char* from = nullptr) : host_(client_host(from, 1)) {}
    ~TestClient() {
        if (peer_ && connected) enet_peer_disconnect_now(peer_, 0);
        if (host_) {
            enet_host_flush(host_);
            enet_host_destroy(host_);
        }
    }
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    void connect(uint16_t port) {
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = port;
        peer_ = enet_host_connect(host_, &address, ChannelCount, 0);
    }

    // Handles whatever has arrived, waiting at most wait_ms for the first event.
    void service(int wait_ms = 0) {
        ENetEvent event;
        int result = enet_host_service(host_, &event, static_cast<enet_uint32>(wait_ms));
        while (result > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                connected = true;
            } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                connected = false;
                disconnected = true;
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                received.push_back({event.channelID,
                                    std::vector<uint8_t>(event.packet->data, event.packet->data + event.packet->dataLength)});
                enet_packet_destroy(event.packet);
            }
            result = enet_host_service(host_, &event, 0);
        }
    }

    void send(const std::vector<uint8_t>& bytes, bool reliable = true) {
        queue(bytes, reliable);
        enet_host_flush(host_);
    }
    // Held until the next send or service, so several messages can share one datagram.
    void queue(const std::vector<uint8_t>& bytes, bool reliable = true) {
        send_packet(peer_, reliable ? ReliableChannel : UnreliableChannel, bytes, reliable);
    }
    static std::vector<uint8_t> hello_bytes(int32_t version, uint8_t role, const std::string& name, uint64_t token) {
        ByteWriter w;
        w.put_u8(static_cast<uint8_t>(MsgId::Hello));
        w.put_u32(static_cast<uint32_t>(version));
        w.put_u32(role);
        w.put_string(name);
        w.put_u64(token);
        return w.bytes;
    }
    void send_hello(int32_t version, uint8_t role, const std::string& name, uint64_t token) {
        send(hello_bytes(version, role, name, token));
    }
    // Asks ENet for a graceful disconnect with the given data (0, as older clients send);
    // the server sees it at its next service.
    void disconnect(uint32_t data = 0) {
        enet_peer_disconnect(peer_, data);
        enet_host_flush(host_);
    }
    // Forgets the connection without a word, as a crashed program or a pulled cable would:
    // the server learns of it only from ENet's time-out.
    void vanish() {
        enet_peer_reset(peer_);
        connected = false;
    }

    size_t count(MsgId id) const {
        size_t n = 0;
        for (const auto& p : received) n += p.id() == static_cast<uint8_t>(id);
        return n;
    }
    std::optional<Welcome> welcome() const {
        for (const auto& p : received)
            if (p.id() == static_cast<uint8_t>(MsgId::Welcome)) {
                ByteReader r{p.bytes.data(), p.bytes.size(), 1};
                return decode_welcome(r);
            }
        return std::nullopt;
    }
    std::optional<std::string> refusal() const {
        for (const auto& p : received)
            if (p.id() == static_cast<uint8_t>(MsgId::Refusal)) {
                ByteReader r{p.bytes.data(), p.bytes.size(), 1};
                return decode_refusal(r);
            }
        return std::nullopt;
    }
    std::vector<Snapshot> snapshots() const {
        std::vector<Snapshot> out;
        for (const auto& p : received)
            if (p.id() == static_cast<uint8_t>(MsgId::Snapshot)) {
                ByteReader r{p.bytes.data(), p.bytes.size(), 1};
                if (auto s = decode_snapshot(r)) out.push_back(std::move(*s));
            }
        return out;
    }
    std::vector<LogMessage> logs() const {
        std::vector<LogMessage> out;
        for (const auto& p : received)
            if (p.id() == static_cast<uint8_t>(MsgId::Log)) {
                ByteReader r{p.bytes.data(), p.bytes.size(), 1};
                if (auto m = decode_log(r)) out.push_back(std::move(*m));
            }
        return out;
    }

    bool connected = false;
    bool disconnected = false;
    std::vector<Packet> received;

private:
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
};

// Connection requests that never finish the handshake: the host sends them once and is
// never serviced, so the server's answers go unacknowledged.
class HalfOpen {
public:
    HalfOpen(const char* from, uint16_t port, size_t count) : host_(client_host(from, count)) {
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = port;
        for (size_t i = 0; i < count; ++i) enet_host_connect(host_, &address, ChannelCount, 0);
        enet_host_flush(host_);
    }
    ~HalfOpen() { enet_host_destroy(host_); }  // resets its peers without sending anything
    HalfOpen(const HalfOpen&) = delete;
    HalfOpen& operator=(const HalfOpen&) = delete;

private:
    ENetHost* host_;
};

}  // namespace vh::net::test
