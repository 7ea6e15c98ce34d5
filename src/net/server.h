#pragma once
// The authority of a networked game: one Game, one ENet host, one session per peer.
// Every packet from a peer is hostile until it has decoded completely.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>

#include <enet/enet.h>

#include "game/game.h"
#include "game/scripted_ruler.h"
#include "net/server_options.h"

namespace vh::net {

struct Hello;

struct Session {
    Role role = Role::hero;  // as asked for in the Hello
    int32_t hero_id = 0;     // 0 for the ruler and before joining
    bool joined = false;
    bool refused = false;    // a refused peer never joins, whatever it sends next
    uint64_t log_sent = 0;   // chronicle entries already sent to this peer
    std::string name;        // cleaned, at most 24 bytes; shown on the console
};

// Client packets are tiny; a peer may not make the server buffer more than this.
inline constexpr size_t MaxClientPacket = 4096;
// Received packets that one peer may have queued before the game takes them.
inline constexpr size_t MaxWaitingData = 256 * 1024;
// Player names are kept to this many bytes.
inline constexpr size_t MaxNameBytes = 24;

// Keeps the well-formed UTF-8 characters that steer no terminal or text direction (drops
// C0 and C1 controls, DEL, the bidirectional controls and malformed bytes), then the whole
// characters that fit in MaxNameBytes; an empty result becomes "The Crown" for a ruler and
// "Hero" otherwise.
std::string player_name(const std::string& asked, Role role);

// A chronicle line as the console shows it: "[h:mm:ss] text", hours not reduced.
std::string chronicle_line(const LogEntry& entry);

// Counters for tests and measurements.
struct ServerStats {
    uint64_t packets_received = 0;
    uint64_t packets_sent = 0;
    uint64_t bytes_sent = 0;
    uint64_t snapshot_broadcasts = 0;  // broadcasts that found at least one session
};

class Server {
public:
    // Steady-clock nanoseconds; tests drive the update loop with their own clock.
    using Clock = std::function<int64_t()>;

    // Generates the world; opens no socket. Console lines go to console.
    explicit Server(const ServerOptions& options, Clock clock = {}, std::FILE* console = stdout);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens the UDP host; false with the reason in error.
    bool listen(std::string& error);
    // One pass: network events, simulation, snapshot timer, chronicle. Waits up to
    // wait_ms for the first network event.
    void update(int wait_ms);
    // Drops every peer at once and closes the host. Safe to call more than once.
    void stop();

    Game& game() { return game_; }
    const Game& game() const { return game_; }
    const ServerOptions& options() const { return options_; }
    // The UDP port actually bound (the options may ask for 0); 0 while not listening.
    uint16_t bound_port() const;
    const ServerStats& stats() const { return stats_; }
    size_t session_count() const { return sessions_.size(); }
    bool ruler_connected() const { return ruler_peer_ != nullptr; }
    // The game advances only with a ruler connected or the scripted ruler allowed.
    bool paused() const { return !options_.auto_ruler && ruler_peer_ == nullptr; }

private:
    void on_connect(ENetPeer* peer);
    void on_receive(ENetPeer* peer, const uint8_t* data, size_t size);
    void on_disconnect(ENetPeer* peer);
    void join(ENetPeer* peer, Session& session, const Hello& hello);
    void refuse(ENetPeer* peer, Session& session, const std::string& text);
    uint64_t new_token();
    void simulate(double dt);
    void broadcast_snapshot();
    void send_log(ENetPeer* peer, Session& session);
    void print_chronicle();
    // Every send goes through here: the host's packet limit guards only what comes in.
    void send(ENetPeer* peer, uint8_t channel, const std::vector<uint8_t>& bytes, bool reliable);
    int64_t now() const;

    ServerOptions options_;
    Game game_;
    ScriptedRuler scripted_ruler_;
    ENetHost* enet_host_ = nullptr;
    std::map<ENetPeer*, Session> sessions_;
    ENetPeer* ruler_peer_ = nullptr;
    uint64_t ruler_token_ = 0;
    std::map<uint64_t, int32_t> hero_tokens_;
    // Tokens are credentials: every one comes straight from the system's entropy source.
    std::random_device token_source_;
    int64_t last_update_ = 0;
    double tick_accumulator_ = 0;
    double snapshot_accumulator_ = 0;
    uint64_t log_printed_ = 0;
    ServerStats stats_;
    Clock clock_;
    std::FILE* console_;
};

}  // namespace vh::net
