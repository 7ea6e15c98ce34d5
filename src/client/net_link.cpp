#include "client/net_link.h"

#include <utility>

namespace vh::client {

NetLink::NetLink(std::unique_ptr<net::Client> client) : client_(std::move(client)) {}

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
    return {};
}

}  // namespace vh::client
