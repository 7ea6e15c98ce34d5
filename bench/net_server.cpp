// The game server with 16 hero clients on loopback at speed 1: server time per game
// second (the goal is under 2 % of one core), bytes sent per client per second, and
// the cost of one snapshot broadcast. The server runs on a clock the benchmark moves
// 2 ms per update, as the dedicated server's loop does; only the server's own updates
// are timed, not the clients.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "net/client_messages.h"
#include "net/server.h"
#include "net/transport.h"

namespace {

using vh::net::Server;
using vh::net::ServerOptions;

constexpr int Clients = 16;
constexpr int64_t UpdateNs = 2'000'000;

struct Bench {
    int64_t clock_ns = 1'000'000'000;
    std::FILE* console = nullptr;
    std::unique_ptr<Server> server;
    std::vector<ENetHost*> hosts;
    std::vector<ENetPeer*> peers;

    explicit Bench(double speed) {
        ServerOptions options;
        options.port = 0;
        options.speed = speed;
        options.auto_ruler = true;
        options.print_log = false;
        console = std::tmpfile();  // join lines are not part of the measurement
        server = std::make_unique<Server>(options, [this] { return clock_ns; }, console);
        std::string error;
        if (!server->listen(error)) throw std::runtime_error(error);
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = server->bound_port();
        for (int i = 0; i < Clients; ++i) {
            hosts.push_back(enet_host_create(nullptr, 1, 2, 0, 0));
            peers.push_back(enet_host_connect(hosts.back(), &address, 2, 0));
        }
        // Connect, then join everyone as a hero.
        for (int round = 0; round < 5000 && server->session_count() < Clients; ++round) pump(1);
        for (int i = 0; i < Clients; ++i)
            vh::net::send_packet(peers[i], 1, vh::net::encode_hello({4, vh::Role::hero, "Bench " + std::to_string(i), 0}),
                                 true);
        for (int round = 0; round < 200; ++round) pump(1);
    }
    ~Bench() {
        server.reset();
        for (ENetHost* h : hosts) enet_host_destroy(h);
        std::fclose(console);
    }
    void service_clients() {
        ENetEvent event;
        for (ENetHost* h : hosts)
            while (enet_host_service(h, &event, 0) > 0)
                if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
    void pump(int wait_ms) {
        server->update(wait_ms);
        service_clients();
    }
    // One timed server update after moving the clock.
    double timed_update(int64_t step_ns) {
        clock_ns += step_ns;
        const auto start = std::chrono::steady_clock::now();
        server->update(0);
        const auto end = std::chrono::steady_clock::now();
        service_clients();
        return std::chrono::duration<double>(end - start).count();
    }
};

// One iteration is one game second: 500 updates of 2 ms at speed 1.
void BM_ServerGameSecond16Clients(benchmark::State& state) {
    Bench bench(1.0);
    const uint64_t bytes_before = bench.server->stats().bytes_sent;
    const int64_t tick_before = bench.server->game().world().tick;
    double server_seconds = 0;
    for (auto _ : state) {
        double seconds = 0;
        for (int i = 0; i < 500; ++i) seconds += bench.timed_update(UpdateNs);
        state.SetIterationTime(seconds);
        server_seconds += seconds;
    }
    const double game_seconds = static_cast<double>(bench.server->game().world().tick - tick_before) / vh::TicksPerSecond;
    const double bytes = static_cast<double>(bench.server->stats().bytes_sent - bytes_before);
    state.counters["core_pct"] = 100.0 * server_seconds / game_seconds;
    state.counters["bytes_per_client_s"] = bytes / Clients / game_seconds;
    state.counters["game_s"] = game_seconds;
    state.counters["heroes"] = static_cast<double>(bench.server->game().world().heroes.size());
    state.counters["sites"] = static_cast<double>(bench.server->game().world().sites.size());
}
BENCHMARK(BM_ServerGameSecond16Clients)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

// Speed 0, so no tick runs, and 50 ms per update, so that every update is exactly one
// broadcast to the 16 peers (build, encode once, 16 sends, flush).
void BM_SnapshotBroadcast16Clients(benchmark::State& state) {
    Bench bench(0.0);
    const uint64_t broadcasts_before = bench.server->stats().snapshot_broadcasts;
    const uint64_t bytes_before = bench.server->stats().bytes_sent;
    for (auto _ : state) state.SetIterationTime(bench.timed_update(50'000'000));
    const double broadcasts = static_cast<double>(bench.server->stats().snapshot_broadcasts - broadcasts_before);
    state.counters["broadcasts"] = broadcasts;
    state.counters["bytes_per_peer"] =
        broadcasts > 0 ? static_cast<double>(bench.server->stats().bytes_sent - bytes_before) / broadcasts / Clients
                       : 0;
}
BENCHMARK(BM_SnapshotBroadcast16Clients)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
