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
    int64_t connected_at = 0;        // server clock at CONNECT; a Hello must follow soon
    double command_allowance = 0;    // commands this peer may still give at once
    int64_t allowance_at = 0;        // server clock when the allowance was last topped up
};

// Client packets are tiny; a peer may not make the server buffer more than this.
inline constexpr size_t MaxClientPacket = 4096;
// Received packets that one peer may have queued before the game takes them.
inline constexpr size_t MaxWaitingData = 256 * 1024;
// Player names are kept to this many bytes.
inline constexpr size_t MaxNameBytes = 24;

// A peer that has not joined this long after connecting is dropped, so idle
// connections cannot hold the seats.
inline constexpr double HelloTimeoutSeconds = 5.0;
// Connections from one address (loopback aside, see ServerOptions): enough for a
// household behind one router, too few for one machine to fill the 16 seats.
inline constexpr size_t PeersPerAddress = 4;
// New heroes one address may create per minute (rejoins by token are not counted).
inline constexpr int NewHeroesPerAddressPerMinute = 10;
// Heroes created for players in one game: four times the seats, so players can come
// and go, while the snapshot stays near 12 kB of player heroes.
inline constexpr size_t MaxPlayerHeroes = 64;
// Network events handled in one update; the rest wait, so the game and the snapshots
// never wait for a flood to end.
inline constexpr int MaxEventsPerUpdate = 256;
// Commands (all but Input) a session may give: a sustained rate and a burst. Far above
// what a player clicks or a bot sends, far below what would swamp the chronicle.
inline constexpr double CommandsPerSecond = 10.0;
inline constexpr double CommandBurst = 20.0;
// Chronicle bytes in one Log message; a long chronicle goes in several.
inline constexpr size_t MaxLogMessageBytes = 32 * 1024;
// How long a departed ruler's seat is kept for its token: a client retries 20 times,
// each attempt waiting up to 5 s for an answer (100 s), and the two ends may notice the
// loss up to ENet's 30 s time-out apart.
inline constexpr double RulerSeatHoldSeconds = 130.0;

// Keeps the well-formed UTF-8 characters that steer no terminal or text direction (drops
// C0 and C1 controls, DEL, the bidirectional controls and malformed bytes), then the whole
// characters that fit in MaxNameBytes; an empty result becomes "The Crown" for a ruler and
// "Hero" otherwise.
std::string player_name(const std::string& asked, Role role);

// The refusal a would-be ruler gets while a departed ruler's seat waits for its token,
// left_ns before the seat is free (whole seconds, rounded up).
std::string held_seat_text(int64_t left_ns);

// A chronicle line as the console shows it: "[h:mm:ss] text", hours not reduced.
std::string chronicle_line(const LogEntry& entry);

// Counters for tests and measurements.
struct ServerStats {
    uint64_t connections = 0;  // CONNECT events, refused ones included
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
    bool limits_apply(const ENetAddress& address) const;
    bool allow_new_hero(const ENetAddress& address);
    bool allow_command(Session& session);
    void drop_idle_sessions();
    void simulate(double dt);
    void broadcast_snapshot();
    void send_log(ENetPeer* peer, Session& session);
    void print_chronicle();
    // Every send goes through here: the host's packet limit guards only what comes in.
    // True when ENet queued the packet.
    bool send(ENetPeer* peer, uint8_t channel, const std::vector<uint8_t>& bytes, bool reliable);
    int64_t now() const;

    ServerOptions options_;
    Game game_;
    ScriptedRuler scripted_ruler_;
    ENetHost* enet_host_ = nullptr;
    std::map<ENetPeer*, Session> sessions_;
    ENetPeer* ruler_peer_ = nullptr;
    uint64_t ruler_token_ = 0;
    // Until then a departed ruler's seat is kept for the holder of ruler_token_.
    int64_t ruler_held_until_ = 0;
    std::map<uint64_t, int32_t> hero_tokens_;
    // New heroes per address in the current minute: {start of the minute, count}.
    std::map<uint32_t, std::pair<int64_t, int>> new_heroes_by_address_;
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
