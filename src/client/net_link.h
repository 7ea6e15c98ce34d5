#pragma once
// A game on a server, seen through the network client's mirror. The client is
// serviced once per update; the scripted ruler may play on the mirror.

#include <cstdint>
#include <memory>
#include <string>

#include "client/link.h"
#include "game/scripted_ruler.h"
#include "net/client.h"

namespace vh::client {

class NetLink : public Link {
public:
    // Takes over a client whose connect has begun.
    explicit NetLink(std::unique_ptr<net::Client> client);
    ~NetLink() override;
    NetLink(const NetLink&) = delete;
    NetLink& operator=(const NetLink&) = delete;

    void update(double dt) override;
    const World& world() const override { return client_->world(); }
    RulerCommands& ruler() override { return *client_; }
    HeroCommands& hero() override { return *client_; }
    int32_t my_hero_id() const override { return client_->hero_id(); }
    bool is_local() const override { return false; }
    int32_t speed() const override { return 1; }
    void set_speed(int32_t) override {}
    bool autopilot() const override { return autopilot_; }
    // Only the ruler's role can hand its part to the scripted ruler.
    void set_autopilot(bool on) override { autopilot_ = on && client_->role() == Role::ruler; }
    bool waiting_for_ruler() const override { return client_->paused(); }
    std::string status_text() const override;

    net::Client& client() { return *client_; }
    const net::Client& client() const { return *client_; }

private:
    std::unique_ptr<net::Client> client_;
    ScriptedRuler scripted_ruler_;
    bool autopilot_ = false;
};

// The connection line for a client: reconnecting, failed for good, silent server, or empty.
std::string connection_status(const net::Client& client);

// The token of the seat an earlier link of this program held on that server in that role
// (the host as typed); 0 for none.
uint64_t remembered_rejoin_token(const std::string& host, uint16_t port, Role role);

}  // namespace vh::client
