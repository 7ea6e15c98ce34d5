#pragma once
// A UDP relay on loopback that plays a poor home link between clients and a server:
// each datagram is lost with a given chance or delayed by a random time in a range,
// and datagrams never overtake one another in either direction. Every client address
// gets an upstream socket of its own, so the server sees each as its own peer. It runs
// on a thread of its own and stops with its object.
#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "net/transport.h"

namespace vh::test {

struct LinkQuality {
    double loss = 0;       // chance that one datagram is lost, each direction
    int min_delay_ms = 0;  // one-way delay, drawn evenly from [min, max]
    int max_delay_ms = 0;
};

class LossyProxy {
public:
    // Relays to the server at 127.0.0.1:server_port; the server sees its clients at
    // `upstream_host` (one of loopback's addresses).
    LossyProxy(uint16_t server_port, LinkQuality link, uint64_t seed = 1, const char* upstream_host = "127.0.0.1")
        : link_(link), rng_(seed), upstream_host_(upstream_host) {
        net::init_networking();
        enet_address_set_host(&server_, "127.0.0.1");
        server_.port = server_port;
        front_ = open("127.0.0.1");
        if (front_ != ENET_SOCKET_NULL) {
            ENetAddress bound{};
            enet_socket_get_address(front_, &bound);
            port_ = bound.port;
            thread_ = std::thread([this] { run(); });
        }
    }
    ~LossyProxy() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (auto& [key, flow] : flows_) enet_socket_destroy(flow.upstream);
        if (front_ != ENET_SOCKET_NULL) enet_socket_destroy(front_);
    }
    LossyProxy(const LossyProxy&) = delete;
    LossyProxy& operator=(const LossyProxy&) = delete;

    // Where clients connect; 0 when the relay could not open its socket.
    uint16_t port() const { return port_; }
    void set_link(LinkQuality link) {
        std::lock_guard lock(mutex_);
        link_ = link;
    }
    // From now on only the next `count` datagrams from clients reach the server (the answers
    // still come back): a client whose every further word is lost.
    void pass_to_server(uint64_t count) { to_server_allowance_ = count; }
    uint64_t relayed() const { return relayed_; }
    uint64_t lost() const { return lost_; }

private:
    using Clock = std::chrono::steady_clock;
    struct Datagram {
        Clock::time_point due;
        std::vector<uint8_t> bytes;
    };
    // One client: its address, the socket that stands for it at the server, and what is
    // on its way in each direction.
    struct Flow {
        ENetAddress client{};
        ENetSocket upstream = ENET_SOCKET_NULL;
        std::deque<Datagram> to_server;
        std::deque<Datagram> to_client;
    };

    ENetSocket open(const char* host) {
        ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        if (s == ENET_SOCKET_NULL) return s;
        ENetAddress address{};
        enet_address_set_host(&address, host);
        address.port = 0;
        if (enet_socket_bind(s, &address) != 0) {
            enet_socket_destroy(s);
            return ENET_SOCKET_NULL;
        }
        enet_socket_set_option(s, ENET_SOCKOPT_NONBLOCK, 1);
        enet_socket_set_option(s, ENET_SOCKOPT_RCVBUF, 4 << 20);
        enet_socket_set_option(s, ENET_SOCKOPT_SNDBUF, 4 << 20);
        return s;
    }

    // Queues a datagram behind whatever is already on its way, or drops it.
    void pass(std::deque<Datagram>& queue, const uint8_t* data, size_t size) {
        LinkQuality link;
        {
            std::lock_guard lock(mutex_);
            link = link_;
        }
        if (std::uniform_real_distribution<double>(0, 1)(rng_) < link.loss) {
            ++lost_;
            return;
        }
        const int delay = std::uniform_int_distribution<int>(link.min_delay_ms, std::max(link.min_delay_ms, link.max_delay_ms))(rng_);
        Clock::time_point due = Clock::now() + std::chrono::milliseconds(delay);
        if (!queue.empty()) due = std::max(due, queue.back().due);  // in order
        queue.push_back({due, std::vector<uint8_t>(data, data + size)});
    }

    void receive_all(ENetSocket s, Flow* flow) {
        for (;;) {
            ENetAddress from{};
            ENetBuffer buffer;  // its fields' order differs between platforms
            buffer.data = buffer_.data();
            buffer.dataLength = buffer_.size();
            const int n = enet_socket_receive(s, &from, &buffer, 1);
            if (n <= 0) return;
            if (flow) {
                pass(flow->to_client, buffer_.data(), static_cast<size_t>(n));
                continue;
            }
            const uint64_t key = (uint64_t{from.host} << 16) | from.port;
            auto it = flows_.find(key);
            if (it == flows_.end()) {
                Flow fresh;
                fresh.client = from;
                fresh.upstream = open(upstream_host_.c_str());
                if (fresh.upstream == ENET_SOCKET_NULL) continue;
                it = flows_.emplace(key, std::move(fresh)).first;
            }
            if (to_server_allowance_ == 0) {
                ++lost_;
                continue;
            }
            if (to_server_allowance_ != Unlimited) --to_server_allowance_;
            pass(it->second.to_server, buffer_.data(), static_cast<size_t>(n));
        }
    }

    void deliver(std::deque<Datagram>& queue, ENetSocket s, const ENetAddress& to, Clock::time_point now) {
        while (!queue.empty() && queue.front().due <= now) {
            ENetBuffer buffer;
            buffer.data = queue.front().bytes.data();
            buffer.dataLength = queue.front().bytes.size();
            enet_socket_send(s, &to, &buffer, 1);
            ++relayed_;
            queue.pop_front();
        }
    }

    void run() {
        while (!stop_) {
            ENetSocketSet set;
            ENET_SOCKETSET_EMPTY(set);
            ENET_SOCKETSET_ADD(set, front_);
            ENetSocket highest = front_;
            for (auto& [key, flow] : flows_) {
                ENET_SOCKETSET_ADD(set, flow.upstream);
                highest = std::max(highest, flow.upstream);
            }
            if (enet_socketset_select(highest, &set, nullptr, 1) > 0) {
                if (ENET_SOCKETSET_CHECK(set, front_)) receive_all(front_, nullptr);
                for (auto& [key, flow] : flows_)
                    if (ENET_SOCKETSET_CHECK(set, flow.upstream)) receive_all(flow.upstream, &flow);
            }
            const auto now = Clock::now();
            for (auto& [key, flow] : flows_) {
                deliver(flow.to_server, flow.upstream, server_, now);
                deliver(flow.to_client, front_, flow.client, now);
            }
        }
    }

    std::mutex mutex_;
    LinkQuality link_;
    std::mt19937_64 rng_;
    std::string upstream_host_;
    ENetAddress server_{};
    ENetSocket front_ = ENET_SOCKET_NULL;
    uint16_t port_ = 0;
    std::map<uint64_t, Flow> flows_;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(65536);
    static constexpr uint64_t Unlimited = UINT64_MAX;
    std::atomic<uint64_t> to_server_allowance_{Unlimited};
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> relayed_{0};
    std::atomic<uint64_t> lost_{0};
    std::thread thread_;
};

}  // namespace vh::test
