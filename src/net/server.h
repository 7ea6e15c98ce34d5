#pragma once
// The authority of a networked game: one Game, one ENet host, one session per peer.
// Every packet from a peer is hostile until it has decoded completely.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <enet/enet.h>

#include "game/game.h"
#include "game/scripted_ruler.h"
#include "net/admission.h"
#include "net/client_messages.h"
#include "net/protocol.h"
#include "net/server_options.h"
#include "net/steady_clock.h"
#include "net/transport.h"

namespace vh::net {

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
    // Server clock of the last snapshot sent reliably (the join's snapshot is the first).
    std::optional<int64_t> reliable_snapshot_at;
    // How lossy the link is, from the resends of what goes reliably; the last snapshot sent
    // unreliably and how many more broadcasts send it again in place of a new one.
    ResendRate resends;
    RepeatedMessage snapshot_copies;
    int copies_left = 0;
    int64_t refused_at = 0;          // server clock of the refusal
    // The peer has its rejoin token: it joined with it, or acknowledged the Welcome that
    // carried it. A seat is kept for a lost connection only then.
    bool holds_token = false;
    // Word from the peer, an acknowledgement included: when it last came (server clock),
    // how often it has come, and ENet's stamp of the last acknowledgement seen.
    int64_t heard_at = 0;
    uint64_t heard = 0;
    uint32_t heard_stamp = 0;
    // A would-be ruler from the sitting ruler's own address, waiting for word from that
    // connection or for it to be known gone: the sitting connection, how often it had been
    // heard then, since when (server clock), and the Hello.
    struct SeatWait {
        const ENetPeer* ruler = nullptr;
        uint64_t ruler_heard = 0;
        int64_t since = 0;
        Hello hello;
    };
    std::optional<SeatWait> seat_wait;
};

// Client packets are tiny; a peer may not make the server buffer more than this.
inline constexpr size_t MaxClientPacketBytes = 4096;
// Received packets that one peer may have queued before the game takes them.
inline constexpr size_t MaxWaitingDataBytes = 256 * 1024;
// Player names are kept to this many bytes.
inline constexpr size_t MaxNameBytes = 24;

// A connection that has not joined this long after its handshake began, or after it
// completed, is dropped, so idle and half-open connections cannot hold the slots.
inline constexpr int HelloTimeoutSeconds = 5;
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
// some to spare, while filling the game's 64 player heroes takes at least six addresses.
// A player past a bound takes over a hero whose player has gone (see hero_to_take_over), so
// a player who left and comes back without its token gets in, at once or when it is told.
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
// A peer's snapshot goes reliably this often, unless this many of them are still on their
// way: a player on a link that loses nearly every snapshot still sees its world move, and
// the server learns from their resends how lossy the link is.
inline constexpr double ReliableSnapshotSeconds = 1.0;
inline constexpr size_t ReliableSnapshotsOnTheirWay = 4;
// An unreliable snapshot is lost whole with any one of its datagrams, and large ones are many:
// 15 for a long game's 20 kB, 30 for the largest. On a lossy link each snapshot therefore goes
// in as many copies over as many broadcasts as bring the most of them whole (any one copy of
// each datagram will do), at most this many; the copies take the place of newer snapshots,
// so the link carries no more than before.
inline constexpr int MaxSnapshotCopies = 5;

// The share of datagrams a link loses, from the share of reliable ones resent: a resend
// answers the loss of the datagram or of its acknowledgement, and both ways are taken alike.
double datagram_loss(double resend_rate);
// Copies of each snapshot of this many datagrams that bring the most snapshots whole over a
// link losing this share of datagrams (1 on a sound link).
int snapshot_copies(double datagram_loss, size_t datagrams);
// Chronicle bytes in one Log message; a long chronicle goes in several.
inline constexpr size_t MaxLogMessageBytes = 32 * 1024;
// How long a player whose connection was lost may come back by its token before its
// place goes to another: the client's reconnect attempts, each waiting up to its connect
// time-out for an answer, and the two ends may notice the loss up to ENet's longest
// time-out apart. A player who leaves on purpose has no such window.
inline constexpr double ReconnectWindowSeconds =
    ns_seconds(MaxReconnectAttempts * ConnectTimeoutNs + ms_ns(ENET_PEER_TIMEOUT_MAXIMUM));
// The seat of a ruler whose connection was lost is kept that long for its token, against
// other addresses; a ruler who leaves on purpose frees it at once.
inline constexpr double RulerSeatHoldSeconds = ReconnectWindowSeconds;
// A connection that has answered nothing this long may be gone: a live client acknowledges
// ENet's pings twice a second. Only ENet's time-out (LostAfterMs) says it is.
inline constexpr double QuietSeconds = 2.0;
// A would-be ruler from the sitting ruler's own address (maybe its program started again)
// waits this long for word from the sitting connection, or for it to be known gone, and is
// then told; well within the time its client waits for an answer.
inline constexpr double RulerSeatWaitSeconds = 3.0;
static_assert(seconds_ns(RulerSeatWaitSeconds) + NsPerSecond < ConnectTimeoutNs);
// The refusal of a connection that sent no Hello within HelloTimeoutSeconds.
inline const std::string NoHelloText =
    "nothing came from this client within " + std::to_string(HelloTimeoutSeconds) + " s of connecting; try again";

// Keeps the well-formed UTF-8 characters that steer no terminal or text direction (drops
// C0 and C1 controls, DEL, the bidirectional controls and malformed bytes), then the whole
// characters that fit in MaxNameBytes; an empty result becomes "The Crown" for a ruler and
// "Hero" otherwise.
std::string player_name(const std::string& asked, Role role);

// A chronicle line as the console shows it: "[h:mm:ss] text", hours not reduced.
std::string chronicle_line(const LogEntry& entry);

// Counters for tests and measurements.
struct ServerStats {
    uint64_t connections = 0;  // CONNECT events, refused ones included
    uint64_t packets_received = 0;
    uint64_t packets_sent = 0;
    uint64_t bytes_sent = 0;
    uint64_t snapshot_broadcasts = 0;  // broadcasts that found at least one session
    uint64_t reliable_resends = 0;     // reliable datagrams ENet sent again (it or its acknowledgement was lost)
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
    // Admits the Hello's sender, or refuses it or has it wait (see admit), then seats it.
    void join(ENetPeer* peer, Session& session, const Hello& hello);
    // What admit decides from; the session's name is already set.
    JoinRequest join_request(const ENetPeer* peer, const Session& session, const Hello& hello);
    // Seats an admitted player, sends its Welcome, a snapshot and the chronicle.
    void seat(ENetPeer* peer, Session& session, const Hello& hello, const JoinRequest& request, int32_t take_over);
    void refuse(ENetPeer* peer, Session& session, const std::string& text);
    uint64_t new_token();
    bool limits_apply(const ENetAddress& address) const;
    // Why the address may not make a new hero now (empty when it may), and when that bound
    // frees by itself (0: it does not).
    struct HeroBound {
        std::string text;
        int64_t frees_at = 0;
    };
    HeroBound new_hero_bound(const ENetAddress& address);
    void count_new_hero(const ENetAddress& address);
    // The hero a player past a bound takes over, 0 for none: a player hero nobody plays
    // whose player left on purpose or whose reconnect window has passed (one last played
    // from the address first, then one of the player's name, then the one unseated longest).
    // A hero whose player may still come back by token is never handed to another; next_at
    // is when the first of those may be (0: none is waiting).
    struct TakeOver {
        int32_t hero = 0;
        int64_t next_at = 0;
    };
    TakeOver hero_to_take_over(const ENetAddress& address, const std::string& name) const;
    bool seated(int32_t hero_id) const;
    // Notes which peers have been heard from since the last call, acknowledgements included.
    void note_heard();
    // When ENet gives up the peer's connection at the latest should it stay quiet.
    int64_t let_go_at(const Session& session) const;
    // When the first quiet connection of a hero's player from the address is let go, leaving
    // out the one a rejoin takes over; 0 when none is quiet.
    int64_t quiet_hero_let_go_at(const ENetAddress& address, int32_t hero_replaced) const;
    // Decides the would-be rulers waiting on the sitting ruler's connection.
    void settle_seat_waits();
    // ENet lets a Welcome go: acknowledged, or dropped with its peer.
    static void ENET_CALLBACK welcome_done(ENetPacket* packet);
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
    // One snapshot's bytes to a joined peer: reliably once a second, else unreliably, on a
    // lossy link in copies over several broadcasts.
    void send_snapshot(ENetPeer* peer, Session& session, const std::vector<uint8_t>& bytes, int64_t t);
    void send_log(ENetPeer* peer, Session& session);
    void print_chronicle();
    // Every send goes through here: the host's packet limit guards only what comes in.
    // True when ENet queued the packet.
    bool send(ENetPeer* peer, uint8_t channel, const std::vector<uint8_t>& bytes, bool reliable);
    // The Welcome, reliably, noting when the peer has it.
    void send_welcome(ENetPeer* peer, const std::vector<uint8_t>& bytes);
    // Counts a message queued for a peer in the server's figures.
    void count_sent(size_t bytes);
    // Tells the peer's resend count of a reliable message queued for it.
    void count_reliable(ENetPeer* peer, size_t bytes);
    int64_t now() const;

    ServerOptions options_;
    Game game_;
    ScriptedRuler scripted_ruler_;
    ENetHost* enet_host_ = nullptr;
    std::map<ENetPeer*, Session> sessions_;
    ENetPeer* ruler_peer_ = nullptr;
    uint64_t ruler_token_ = 0;
    // Until then a departed ruler's seat is kept for the holder of ruler_token_, against
    // every address but the one it was played from.
    int64_t ruler_held_until_ = 0;
    uint32_t ruler_held_for_ = 0;
    // Rejoin tokens; a hero that another player takes over loses its old ones.
    std::map<uint64_t, int32_t> hero_tokens_;
    // Every hero made for a player: where it was last played from, by whom, and since when
    // nobody plays it (0 while seated), and until when its player may come back by token.
    struct PlayerHero {
        uint32_t address = 0;
        std::string name;
        int64_t unseated_since = 0;
        int64_t reconnect_until = 0;
    };
    std::map<int32_t, PlayerHero> player_heroes_;
    // Welcomes not yet acknowledged, and the peer each went to.
    std::map<const ENetPacket*, ENetPeer*> welcomes_on_their_way_;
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
