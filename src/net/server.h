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
#include <vector>

#include <enet/enet.h>

#include "game/game.h"
#include "game/scripted_ruler.h"
#include "net/client.h"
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
    int64_t snapshot_at = 0;         // server clock of the last snapshot sent to this peer
};

// Client packets are tiny; a peer may not make the server buffer more than this.
inline constexpr size_t MaxClientPacket = 4096;
// A Hello (21 bytes and the name) always fits.
static_assert(21 + Client::MaxSentNameBytes <= MaxClientPacket);
// Received packets that one peer may have queued before the game takes them.
inline constexpr size_t MaxWaitingData = 256 * 1024;
// Player names are kept to this many bytes.
inline constexpr size_t MaxNameBytes = 24;

// A connection that has not joined this long after its handshake began, or after it
// completed, is dropped, so idle and half-open connections cannot hold the slots.
inline constexpr double HelloTimeoutSeconds = 5.0;
// Connections from one address (loopback aside, see ServerOptions) that have not joined,
// in every state from the first handshake packet on: players behind one router join one
// by one in a moment, and one machine cannot fill the slots with connections that never
// finish.
inline constexpr size_t PendingPerAddress = 4;
// Heroes played from one address at once: a LAN party, and still no more than half the
// seats. The ruler's seat comes on top.
inline constexpr size_t HeroesPerAddress = 8;
// ENet slots beyond the seats, for connections still joining: a flood from one address
// takes at most PendingPerAddress of them, so a player still finds a slot and a free seat.
inline constexpr size_t JoiningSlots = 2 * PendingPerAddress;
// New heroes one address may create per minute and over the whole game (rejoins by token
// are never counted). Heroes are never removed, so the game's bound seats a LAN party with
// some to spare for players who lost their token, while filling the game's 64 player heroes
// takes at least six addresses.
inline constexpr int NewHeroesPerAddressPerMinute = 10;
inline constexpr int NewHeroesPerAddressPerGame = 12;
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
// While a reliable message to a peer is being resent, it gets a snapshot no more often than
// this: rarely enough that a client servicing its socket seldom still finds room for the
// resend, often enough that a player on a lossy link never sees the world stand still for
// long while ENet waits twice as long before each further try.
inline constexpr double HeldSnapshotSeconds = 0.5;
// Chronicle bytes in one Log message; a long chronicle goes in several.
inline constexpr size_t MaxLogMessageBytes = 32 * 1024;
// How long the seat of a ruler whose connection was lost is kept for its token: the
// client's reconnect attempts, each waiting up to its connect time-out for an answer, and
// the two ends may notice the loss up to ENet's longest time-out apart. A ruler who leaves
// on purpose frees the seat at once.
inline constexpr double RulerSeatHoldSeconds =
    static_cast<double>(Client::MaxReconnectAttempts * Client::ConnectTimeout +
                        int64_t{ENET_PEER_TIMEOUT_MAXIMUM} * 1'000'000) /
    1e9;

// Keeps the well-formed UTF-8 characters that steer no terminal or text direction (drops
// C0 and C1 controls, DEL, the bidirectional controls and malformed bytes), then the whole
// characters that fit in MaxNameBytes; an empty result becomes "The Crown" for a ruler and
// "Hero" otherwise.
std::string player_name(const std::string& asked, Role role);

// The refusal a would-be ruler gets while the seat of a ruler whose connection was lost
// waits for its token, left_ns before the seat is free (whole seconds, rounded up).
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
    // ENet's peers in any state but disconnected, handshakes included.
    size_t connection_count() const;
    bool ruler_connected() const { return ruler_peer_ != nullptr; }
    // The game advances only with a ruler connected or the scripted ruler allowed.
    bool paused() const { return !options_.auto_ruler && ruler_peer_ == nullptr; }

private:
    void on_connect(ENetPeer* peer);
    void on_receive(ENetPeer* peer, const uint8_t* data, size_t size);
    // deliberate: the peer marked its leave (ENet's disconnect data), so it is not coming back.
    void on_disconnect(ENetPeer* peer, bool deliberate);
    void join(ENetPeer* peer, Session& session, const Hello& hello);
    void refuse(ENetPeer* peer, Session& session, const std::string& text);
    uint64_t new_token();
    bool limits_apply(const ENetAddress& address) const;
    // Counts a new hero for the address; the refusal text instead when it may not have one.
    std::string admit_new_hero(const ENetAddress& address);
    bool allow_command(Session& session);
    // Joined connections from the address, the ruler's included.
    size_t players_from(const ENetAddress& address) const;
    // Heroes played from the address, leaving out the connection a rejoin takes over.
    size_t heroes_from(const ENetAddress& address, int32_t hero_replaced) const;
    // How many of ENet's peers the address may hold, in whatever state, counting the next one.
    size_t peers_allowed(const ENetAddress& address) const;
    static int ENET_CALLBACK before_datagram(ENetHost* host, ENetEvent* event);
    void drop_idle_sessions();
    void drop_stalled_handshakes();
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
    // New heroes per address over the whole game; one entry per address that made one.
    std::map<uint32_t, int> game_heroes_by_address_;
    // Per ENet peer slot: the handshake under way there and when it was first seen.
    struct Handshake {
        bool seen = false;
        uint32_t connect_id = 0;
        int64_t since = 0;
    };
    std::vector<Handshake> handshakes_;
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
