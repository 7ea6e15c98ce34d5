#pragma once
// Network clients against a real server on a loopback port of its own. The server
// and the clients each run on a clock the test moves; every wait is a bounded
// number of rounds.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/client.h"
#include "net/server_fixture.h"

namespace vh::net::test {

class ClientServerTest : public ServerTest {
public:
    ~ClientServerTest() override {
        // A failed client closes at once; a joined one would wait for an answer nobody services.
        for (auto& p : players_) p->fail("test over");
        players_.clear();
    }

    Client& player(bool auto_reconnect = false) {
        players_.push_back(std::make_unique<Client>([this] { return client_ns_; }));
        players_.back()->set_auto_reconnect(auto_reconnect);
        return *players_.back();
    }

    // One round: the server handles what arrived, then every client.
    void pump() {
        if (server_) server_->update(1);
        for (auto& p : players_) p->service(0);
        for (auto& c : clients_) c->service();
    }
    bool settle(const std::function<bool()>& done, int rounds = 3000) {
        for (int i = 0; i < rounds; ++i) {
            if (done()) return true;
            pump();
        }
        return done();
    }

    // Connects and waits for the Welcome, the first snapshot and the whole chronicle.
    Client& join(Client& p, Role role, const std::string& name) {
        EXPECT_TRUE(p.connect("127.0.0.1", server_->bound_port(), role, name)) << p.error();
        EXPECT_TRUE(settle([&] {
            return p.state() == ClientState::joined && p.has_snapshot() &&
                   p.world().log.size() == world().log.size();
        })) << p.error();
        return p;
    }
    Client& join(Role role, const std::string& name, bool auto_reconnect = false) {
        return join(player(auto_reconnect), role, name);
    }

    // Waits until the server has taken `packets` packets in all, then one more round.
    void arrive(uint64_t packets) {
        EXPECT_TRUE(settle([&] { return server_->stats().packets_received >= packets; }));
        pump();
    }

    void advance_clients(int64_t ns) { client_ns_ += ns; }

    int64_t client_ns_ = 1'000'000'000;
    std::vector<std::unique_ptr<Client>> players_;
};

}  // namespace vh::net::test
