#include "client/net_link.h"

#include <map>
#include <tuple>
#include <utility>

namespace vh::client {

namespace {

// Seats this run of the program held, by server and role: {host as typed, port, role} to token.
std::map<std::tuple<std::string, uint16_t, Role>, uint64_t>& rejoin_tokens() {
    static std::map<std::tuple<std::string, uint16_t, Role>, uint64_t> tokens;
    return tokens;
}

}  // namespace

uint64_t remembered_rejoin_token(const std::string& host, uint16_t port, Role role) {
    const auto it = rejoin_tokens().find({host, port, role});
    return it == rejoin_tokens().end() ? 0 : it->second;
}

NetLink::NetLink(std::unique_ptr<net::Client> client) : client_(std::move(client)) {}

NetLink::~NetLink() {
    // A player who goes back to the lobby and joins the same server again gets its seat back.
    if (client_->rejoin_token() != 0)
        rejoin_tokens()[{client_->server_host(), client_->server_port(), client_->role()}] = client_->rejoin_token();
}

void NetLink::update(double) {
    client_->service(0);
    // A connection lost in that call begins its first attempt now rather than a frame
    // later, so the views go straight from no text to the reconnecting text.
    if (client_->state() == net::ClientState::failed && client_->reconnect_attempts() == 0 &&
        client_->can_reconnect())
        client_->service(0);
    if (autopilot_ && client_->has_snapshot() && !client_->paused())
        scripted_ruler_.update(client_->world(), *client_);
}

std::string NetLink::status_text() const { return connection_status(*client_); }

std::string connection_status(const net::Client& client) {
    const int32_t attempts = client.reconnect_attempts();
    const net::ClientState state = client.state();
    const bool given_up = state == net::ClientState::failed && !client.can_reconnect();
    if (attempts > 0 && state != net::ClientState::joined && !given_up)
        return "connection lost; reconnecting (attempt " + std::to_string(attempts) + ")...";
    if (state == net::ClientState::failed)
        return client.error().empty() ? std::string("the connection failed") : client.error();
    if (state == net::ClientState::joined && client.has_snapshot() && client.silence() >= net::Client::NoWordAfterNs)
        return "no word from the server for " + std::to_string(client.silence() / 1'000'000'000) + " s";
    return {};
}

}  // namespace vh::client
