#pragma once
// One game this client takes part in: its link, the view once the game can be
// shown, and, when hosting, the server with the thread that runs it.

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "client/hero/world_view.h"
#include "client/link.h"
#include "client/options.h"
#include "client/ruler_view.h"
#include "net/server.h"

namespace vh::client {

// Members are declared so that the default destruction order is the safe one:
// the views (they point at the link), the link (a network link says goodbye to
// a hosted server that still runs), the server's thread (stopped and joined),
// and only then the server.
struct PlaySession {
    int32_t role = 0;  // 0 no session, else a role_number
    std::unique_ptr<net::Server> server;
    std::jthread server_thread;
    std::unique_ptr<Link> link;
    std::unique_ptr<RulerView> ruler_view;
    std::unique_ptr<WorldView> world_view;

    PlaySession() = default;
    PlaySession(PlaySession&&) = default;
    // Empties this session in the safe order before taking over the other's members.
    PlaySession& operator=(PlaySession&& other);
    PlaySession(const PlaySession&) = delete;
    PlaySession& operator=(const PlaySession&) = delete;
    ~PlaySession() = default;

    // Destroys the contents in the safe order; the session is empty afterwards.
    void clear();
};

// A game in this process. Never fails.
PlaySession make_local_session(int32_t role, const Options& options, const std::string& name, uint64_t seed);
// Joining a server; without a link, and `error` set, when the connection cannot begin.
PlaySession make_net_session(int32_t role, const Options& options, const std::string& host, uint16_t port,
                             const std::string& name, std::string& error);
// A server on a thread of this client, joined as the ruler over loopback.
PlaySession make_hosted_session(const Options& options, uint16_t port, uint64_t seed, const std::string& name,
                                std::string& error);

// The settings of a hosted server: the dedicated server's defaults, no scripted
// ruler and no chronicle on the console.
net::ServerOptions hosted_server_options(uint16_t port, uint64_t seed);

// The hosted server's thread: updates until a stop is requested.
void server_thread_main(std::stop_token stop, net::Server* server);

}  // namespace vh::client
