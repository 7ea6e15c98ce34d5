#pragma once
// A player's end of a networked game: joins a server as the ruler or a hero,
// reconnects by itself after a loss, and keeps a mirror of the world from the
// server's snapshots and chronicle lines. Commands are checked against the
// mirror and sent as messages; the server checks them again.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/commands.h"
#include "game/id_index.h"
#include "game/world.h"
#include "net/protocol.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace vh::net {

struct Snapshot;
struct LogMessage;

enum class ClientState : int32_t { idle = 0, connecting = 1, joined = 2, failed = 3 };

// Each axis: from + round-half-even((to - from) * t), in 32-bit arithmetic.
Point lerp_point(Point from, Point to, double t);

// Takes over the snapshot's lists; the world's rules and chronicle stay.
void apply_snapshot(World& world, Snapshot&& snapshot);

class Client : public RulerCommands, public HeroCommands {
public:
    // Steady-clock nanoseconds; tests drive the resend, reconnect and time-out rules with their own.
    using Clock = std::function<int64_t()>;

    static constexpr int64_t ReconnectSpacingNs = 3'000'000'000;
    // The longest one attempt lasts: ConnectTimeoutNs (protocol.h) from its start, and as long
    // again once the server has answered.
    static constexpr int64_t LongestAttemptNs = 2 * ConnectTimeoutNs;
    // A joined player is told once nothing has come from the server for this long, well
    // before the connection is given up and the reconnect attempts begin.
    static constexpr int64_t NoWordAfterNs = 3'000'000'000;
    static constexpr int64_t InputResendNs = 100'000'000;
    // How long a graceful disconnect waits for the server's answer, and how soon ENet sends
    // the leave again meanwhile (then after twice that, and so on).
    static constexpr int64_t LeaveWaitNs = 200'000'000;
    static constexpr uint32_t LeaveResendMs = 25;
    static constexpr int32_t SnapDistance = 8000;
    // The mirror's chronicle never grows past these. Whole games write about 2,000 lines and
    // 110 kB of text (scripted rulers, seeds 1 to 12, with and without 16 player heroes); a
    // server that sends fifty times the lines or 150 times the text is broken, so the client
    // leaves it rather than let it fill memory.
    static constexpr size_t MaxChronicleLines = 100'000;
    static constexpr size_t MaxChronicleTextBytes = 16 * 1024 * 1024;

    struct Track {
        Point from{};
        Point to{};
    };

    explicit Client(Clock clock = {});
    ~Client() override;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Starts a connection; false when the attempt could not start (see error()). A nonzero
    // token, from an earlier client's rejoin_token(), asks for that seat back.
    bool connect(const std::string& host, uint16_t port, Role role, const std::string& name, uint64_t token = 0);
    // Reconnection, network events, the time-out and smoothing; call regularly.
    void service(int wait_ms);
    // Ends the connection, gracefully whenever it is up (joined or not).
    void disconnect();
    // Keeps the first error text of the current attempt; the state becomes failed.
    void fail(const std::string& text);
    // A failed client will still try again.
    bool can_reconnect() const;

    ClientState state() const { return state_; }
    Role role() const { return role_; }
    int32_t hero_id() const { return hero_id_; }
    bool paused() const { return paused_; }
    bool has_snapshot() const { return has_snapshot_; }
    const World& world() const { return world_; }
    const std::string& error() const { return error_; }
    int32_t reconnect_attempts() const { return reconnect_attempts_; }
    // The token of the seat this client holds or held; 0 for none. A credential: never printed.
    uint64_t rejoin_token() const { return token_; }
    const std::string& server_host() const { return server_host_; }
    uint16_t server_port() const { return server_port_; }
    // How long nothing has come from the server while joined (0 otherwise).
    int64_t silence() const;
    void set_auto_reconnect(bool on) { auto_reconnect_ = on; }
    void set_smoothing(bool on) { smoothing_ = on; }
    double snapshot_interval() const { return snapshot_interval_; }
    // Messages the commands have sent (or would have, with no peer) since construction.
    uint64_t messages_sent() const { return messages_sent_; }

    // RulerCommands
    bool build(int32_t kind) override;
    int32_t post_bounty(int32_t kind, int32_t target, int64_t reward, bool objective) override;
    bool cancel_bounty(int32_t id) override;
    void concede() override;

    // HeroCommands
    void set_input(const HeroInput& input) override;
    bool sign_on(int32_t bounty) override;
    void leave_bounty() override;
    bool buy_gear() override;

    // Handles one packet from the server as if it had arrived (the network path calls it too).
    void handle_packet(const uint8_t* data, size_t size);
    // Moves the displayed positions toward the last snapshot's.
    void interpolate();

private:
    bool start_connecting();
    void destroy_host();
    // Tells the server this client leaves, when a connection to it is up, and waits up to
    // LeaveWaitNs for its answer.
    void leave();
    // Leaves a server that broke the protocol's bounds, for good: no reconnect attempts.
    void leave_broken_server(const std::string& text);
    void append_log(LogMessage&& message);
    void send(MsgId id, const std::vector<uint8_t>& bytes);
    void send_bare(MsgId id);
    void apply(Snapshot&& snapshot);
    int64_t now() const;

    ENetHost* enet_host_ = nullptr;
    ENetPeer* peer_ = nullptr;
    ClientState state_ = ClientState::idle;
    std::string error_;
    Role role_ = Role::hero;
    std::string name_;
    std::string server_host_;
    uint16_t server_port_ = 0;
    uint64_t token_ = 0;  // a credential: never printed
    bool auto_reconnect_ = false;
    bool ever_joined_ = false;
    bool refused_ = false;  // refused, or left as broken: no more attempts
    int32_t reconnect_attempts_ = 0;
    int64_t next_attempt_ = 0;
    int32_t hero_id_ = 0;
    bool paused_ = false;
    bool has_snapshot_ = false;
    // The next snapshot is taken even if older than the mirror (a new game after a Welcome).
    bool take_any_snapshot_ = true;
    World world_{};
    size_t log_text_ = 0;  // text bytes in world_.log
    HeroInput last_input_{};
    int64_t last_input_time_ = 0;
    int64_t connect_started_ = 0;
    int64_t answered_at_ = 0;  // when the server answered this attempt's connection; 0 before
    int64_t last_heard_ = 0;   // when anything last came from the server
    bool smoothing_ = false;
    std::unordered_map<int32_t, Track> hero_tracks_;
    std::unordered_map<int32_t, Track> site_tracks_;
    int64_t last_snapshot_time_ = 0;
    double snapshot_interval_ = 0.05;
    uint64_t messages_sent_ = 0;
    Clock clock_;
    // Displayed positions remembered across a snapshot; kept to avoid reallocating.
    std::unordered_map<int32_t, Point> shown_heroes_;
    std::unordered_map<int32_t, Point> shown_sites_;
    // The mirror's sites by id for the commands' checks, built at the first check after the
    // mirror changed: one ruler's pass may post on every site of a huge mirror.
    std::optional<IdIndex<Site>> site_index_;
    // Open bounties on the mirror's board, counted at the first post after a snapshot, and
    // the posts sent since.
    std::optional<size_t> open_bounties_;
};

}  // namespace vh::net
