#pragma once
// A real server on a loopback port of its own, driven by a clock the test moves,
// and bare clients that talk to it. Every wait is a bounded number of rounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/server.h"
#include "net/test_client.h"

namespace vh::net::test {

class ServerTest : public ::testing::Test {
public:
    ~ServerTest() override {
        clients_.clear();
        server_.reset();
        if (console_) std::fclose(console_);
    }

    // The chronicle goes to the console only where a test asks for it.
    static ServerOptions quiet() {
        ServerOptions options;
        options.print_log = false;
        return options;
    }

    void start(ServerOptions options = quiet()) {
        options.port = 0;  // the system picks a free port; bound_port() tells which
        console_ = std::tmpfile();
        server_ = std::make_unique<Server>(options, [this] { return clock_ns_; }, console_);
        std::string error;
        ASSERT_TRUE(server_->listen(error)) << error;
    }

    Server& server() { return *server_; }
    const World& world() { return server_->game().world(); }

    // One round: the server handles what arrived, then every client. The clock stands
    // still, so no tick runs and no snapshot timer fires unless a test moves it.
    void round() {
        server_->update(1);
        for (auto& c : clients_) c->service();
    }
    bool pump_until(const std::function<bool()>& done, int rounds = 3000) {
        for (int i = 0; i < rounds; ++i) {
            if (done()) return true;
            round();
        }
        return done();
    }
    // Lets every packet in flight arrive: until the server has taken `packets` in all.
    void deliver(uint64_t packets) {
        ASSERT_TRUE(pump_until([&] { return server_->stats().packets_received >= packets; }));
        round();
    }

    // Moves the clock and runs one update.
    void advance(double seconds) {
        clock_ns_ += static_cast<int64_t>(seconds * 1e9);
        server_->update(0);
        for (auto& c : clients_) c->service();
    }

    // `from`: the client's own loopback address (see client_host); any when null.
    TestClient& connect(const char* from = nullptr) {
        clients_.push_back(std::make_unique<TestClient>(from));
        TestClient& c = *clients_.back();
        // Counted by CONNECT events: a refused peer may leave while this one arrives.
        const uint64_t before = server_->stats().connections;
        c.connect(server_->bound_port());
        EXPECT_TRUE(pump_until([&] { return c.connected && server_->stats().connections > before; }));
        return c;
    }

    // Sends a Hello and waits for the Welcome or the Refusal.
    TestClient& hello(TestClient& c, uint8_t role, const std::string& name, uint64_t token = 0,
                      int32_t version = ProtocolVersion) {
        c.send_hello(version, role, name, token);
        EXPECT_TRUE(pump_until([&] { return c.welcome() || c.refusal(); }));
        return c;
    }
    TestClient& join(uint8_t role, const std::string& name, uint64_t token = 0, const char* from = nullptr) {
        return hello(connect(from), role, name, token);
    }

    std::string console() {
        std::fflush(console_);
        std::string text;
        std::fseek(console_, 0, SEEK_SET);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, console_)) > 0) text.append(buffer, n);
        std::fseek(console_, 0, SEEK_END);
        return text;
    }

    int64_t clock_ns_ = 1'000'000'000;
    std::FILE* console_ = nullptr;
    std::vector<std::unique_ptr<TestClient>> clients_;
    std::unique_ptr<Server> server_;
};

// The N of a refusal's "try again in N s", 0 when it names no time.
inline int64_t seconds_in(const std::string& refusal) {
    const size_t at = refusal.find("try again in ");
    long long n = 0;
    if (at == std::string::npos || std::sscanf(refusal.c_str() + at, "try again in %lld s", &n) != 1) return 0;
    return n;
}

inline constexpr uint8_t RulerRole = 1;
inline constexpr uint8_t HeroRole = 2;

}  // namespace vh::net::test
