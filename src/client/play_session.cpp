#include "client/play_session.h"

#include <cstdio>
#include <utility>

#include "client/local_link.h"
#include "client/net_link.h"

namespace vh::client {

void PlaySession::clear() {
    world_view.reset();
    ruler_view.reset();
    link.reset();
    if (server_thread.joinable()) {
        server_thread.request_stop();
        server_thread.join();
    }
    server_thread = std::jthread();
    server.reset();
    role = 0;
}

PlaySession& PlaySession::operator=(PlaySession&& other) {
    if (this == &other) return *this;
    clear();
    role = other.role;
    server = std::move(other.server);
    server_thread = std::move(other.server_thread);
    link = std::move(other.link);
    ruler_view = std::move(other.ruler_view);
    world_view = std::move(other.world_view);
    other.role = 0;
    return *this;
}

PlaySession make_local_session(int32_t role, const Options& options, const std::string& name, uint64_t seed) {
    PlaySession session;
    session.role = role;
    auto link = std::make_unique<LocalLink>(Rules{}, seed, role == role_number(Role::hero), name);
    // A hero playing alone has the scripted ruler run the kingdom unless told otherwise.
    link->set_autopilot(options.autopilot.value_or(role == role_number(Role::hero)));
    link->set_speed(options.speed);
    if (options.skip_minutes > 0) link->run_until(int64_t{options.skip_minutes} * 60 * TicksPerSecond);
    session.link = std::move(link);
    return session;
}

PlaySession make_net_session(int32_t role, const Options& options, const std::string& host, uint16_t port,
                             const std::string& name, std::string& error) {
    auto client = std::make_unique<net::Client>();
    const Role as = role == role_number(Role::ruler) ? Role::ruler : Role::hero;
    if (!client->connect(host, port, as, name, remembered_rejoin_token(host, port, as))) {
        error = client->error();
        return {};
    }
    auto link = std::make_unique<NetLink>(std::move(client));
    link->client().set_smoothing(true);
    link->client().set_auto_reconnect(true);
    link->set_autopilot(options.autopilot.value_or(false));
    PlaySession session;
    session.role = role;
    session.link = std::move(link);
    return session;
}

net::ServerOptions hosted_server_options(uint16_t port, uint64_t seed) {
    // The dedicated server's defaults (its scripted ruler off: the hosting player rules),
    // but for the port, the seed and the chronicle, which only the dedicated server prints.
    net::ServerOptions settings;
    settings.port = port;
    settings.seed = seed;
    settings.print_log = false;
    return settings;
}

PlaySession make_hosted_session(const Options& options, uint16_t port, uint64_t seed, const std::string& name,
                                std::string& error) {
    auto server = std::make_unique<net::Server>(hosted_server_options(port, seed));
    std::string listen_error;
    if (!server->listen(listen_error)) {
        error = listen_error;
        return {};
    }
    // Port 0 asks the system for a free port: announce and join the one really bound.
    const uint16_t bound = server->bound_port();
    std::printf("Hosting on UDP port %u; others can join with this computer's address.\n", unsigned{bound});
    std::fflush(stdout);
    PlaySession session = make_net_session(1, options, "127.0.0.1", bound, name, error);
    if (!session.link) return {};  // the server goes with its destructor
    session.server = std::move(server);
    // Only after the server listens and the client has begun: from here on only this thread touches it.
    session.server_thread = std::jthread(server_thread_main, session.server.get());
    return session;
}

void server_thread_main(std::stop_token stop, net::Server* server) {
    while (!stop.stop_requested()) server->update(5);
}

}  // namespace vh::client
