#include "net/client.h"

#include <enet/enet.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "game/field_count.h"
#include "net/byte_io.h"
#include "net/client_messages.h"
#include "net/server_messages.h"
#include "net/snapshot.h"
#include "net/steady_clock.h"
#include "net/transport.h"

namespace vh::net {

namespace {

int32_t lerp_axis(int32_t from, int32_t to, double t) {
    // The difference wraps like the 32-bit arithmetic it stands for.
    const auto diff = static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
    const double moved = std::nearbyint(static_cast<double>(diff) * t);  // ties to even
    return static_cast<int32_t>(static_cast<uint32_t>(from) + static_cast<uint32_t>(static_cast<int64_t>(moved)));
}

}  // namespace

Point lerp_point(Point from, Point to, double t) {
    return Point{lerp_axis(from.x, to.x, t), lerp_axis(from.y, to.y, t)};
}

void apply_snapshot(World& world, Snapshot&& snapshot) {
    static_assert(FieldCount<Snapshot> == 8 && FieldCount<BountyBoard> == 2,
                  "a Snapshot member was added: apply it to the mirror below, then count it here");
    world.tick = snapshot.tick;
    world.outcome = snapshot.outcome;
    world.kingdom = snapshot.kingdom;
    world.heroes = std::move(snapshot.heroes);
    world.sites = std::move(snapshot.sites);
    world.board.bounties = std::move(snapshot.board.bounties);
    world.board.next_id = snapshot.board.next_id;
    world.objective = snapshot.objective;
}

Client::Client(Clock clock) : clock_(std::move(clock)) {}

Client::~Client() { disconnect(); }

int64_t Client::now() const { return clock_ ? clock_() : steady_ns(); }

bool Client::can_reconnect() const {
    return auto_reconnect_ && ever_joined_ && !refused_ && reconnect_attempts_ < MaxReconnectAttempts;
}

void Client::fail(const std::string& text) {
    if (error_.empty()) error_ = text;
    state_ = ClientState::failed;
}

bool Client::connect(const std::string& host, uint16_t port, Role role, const std::string& name, uint64_t token) {
    disconnect();
    if (host != server_host_ || port != server_port_ || role != role_ || token != 0) {
        // Another game or another seat: the token and the mirror belong to the old one.
        token_ = token;
        world_ = World{};
        log_text_ = 0;
        site_index_.reset();
        open_bounties_.reset();
        has_snapshot_ = false;
        hero_tracks_.clear();
        site_tracks_.clear();
    }
    server_host_ = host;
    server_port_ = port;
    role_ = role;
    name_ = name;
    ever_joined_ = false;
    reconnect_attempts_ = 0;
    return start_connecting();
}

bool Client::start_connecting() {
    error_.clear();
    refused_ = false;
    if (!init_networking()) {
        fail("could not initialise networking");
        return false;
    }
    enet_host_ = enet_host_create(nullptr, 1, ChannelCount, 0, 0);
    if (!enet_host_) {
        fail("could not open a network socket");
        return false;
    }
    ENetAddress address{};
    if (enet_address_set_host(&address, server_host_.c_str()) != 0) {
        fail("unknown host '" + server_host_ + "'");
        return false;
    }
    address.port = server_port_;
    peer_ = enet_host_connect(enet_host_, &address, ChannelCount, 0);
    if (!peer_) {
        fail("could not start connecting to " + server_host_);
        return false;
    }
    state_ = ClientState::connecting;
    connect_started_ = now();
    answered_at_ = 0;
    return true;
}

void Client::destroy_host() {
    if (enet_host_) enet_host_destroy(enet_host_);
    enet_host_ = nullptr;
    peer_ = nullptr;
}

int64_t Client::silence() const { return state_ == ClientState::joined ? now() - last_heard_ : 0; }

void Client::leave() {
    if (!peer_ || peer_->state != ENET_PEER_STATE_CONNECTED) return;
    // ENet resends a lost leave only after its estimate of a round trip and more: on a slow
    // link, never within the wait below. A lost leave counts as a lost connection, and a
    // ruler's seat would then be kept for a token nobody holds any more; with a short
    // estimate the leave goes out several times within the wait.
    peer_->roundTripTime = std::min<enet_uint32>(peer_->roundTripTime, LeaveResendMs);
    peer_->roundTripTimeVariance = 0;
    enet_peer_disconnect(peer_, DeliberateLeave);  // so a ruler's seat is not kept for it
    // Bounded by real time, whatever clock the tests give, so it can never hang.
    const int64_t start = steady_ns();
    ENetEvent event;
    while (steady_ns() - start < LeaveWaitNs) {
        const int result = enet_host_service(enet_host_, &event, 20);
        if (result < 0) break;
        if (result == 0) continue;
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(event.packet);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            break;
        }
    }
}

void Client::service(int wait_ms) {
    if (state_ == ClientState::failed && can_reconnect() && now() >= next_attempt_) {
        ++reconnect_attempts_;
        next_attempt_ = now() + (reconnect_attempts_ == 1 ? 0 : ReconnectSpacingNs);
        destroy_host();
        start_connecting();
    }
    if (!enet_host_) return;

    ENetEvent event;
    int result = enet_host_service(enet_host_, &event, static_cast<enet_uint32>(std::max(wait_ms, 0)));
    while (result > 0 && enet_host_) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                answered_at_ = last_heard_ = now();
                if (peer_) {
                    Hello hello;
                    hello.role = role_;
                    hello.name = name_.substr(0, MaxSentNameBytes);
                    hello.token = token_;
                    // Not a command, so not counted in messages_sent().
                    send_packet(peer_, channel_of(MsgId::Hello), encode_hello(hello), is_reliable(MsgId::Hello));
                }
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                fail(state_ == ClientState::connecting ? "the server refused or dropped the connection"
                                                       : "disconnected from the server");
                destroy_host();
                return;
            case ENET_EVENT_TYPE_RECEIVE:
                last_heard_ = now();
                handle_packet(event.packet->data, event.packet->dataLength);
                enet_packet_destroy(event.packet);
                break;
            default:
                break;
        }
        if (!enet_host_) break;
        result = enet_host_service(enet_host_, &event, 0);
    }

    if (state_ == ClientState::connecting && now() - connect_started_ > ConnectTimeoutNs &&
        (answered_at_ == 0 || now() - answered_at_ > ConnectTimeoutNs)) {
        fail("timed out connecting to the server");
    }
    interpolate();
    if (enet_host_) {
        ease_lossy_links(enet_host_);
        enet_host_flush(enet_host_);
    }
}

void Client::disconnect() {
    if (!enet_host_) return;
    // Also when no Welcome has come: the server may have seated this client all the same,
    // and would keep the seat for a token that reached nobody.
    leave();
    destroy_host();
    if (state_ != ClientState::failed) state_ = ClientState::idle;
}

void Client::handle_packet(const uint8_t* data, size_t size) {
    if (size == 0) return;
    ByteReader r{data, size};
    const auto id = read_server_id(r);
    if (!id) return;
    switch (*id) {
        case MsgId::Welcome: {
            auto welcome = decode_welcome(r);
            if (!welcome) return;
            role_ = welcome->role;
            hero_id_ = welcome->hero_id;
            token_ = welcome->token;
            world_.rules = welcome->rules;
            // The whole chronicle follows a Welcome; clearing here keeps a rejoin free of duplicates.
            world_.log.clear();
            log_text_ = 0;
            state_ = ClientState::joined;
            ever_joined_ = true;
            reconnect_attempts_ = 0;
            take_any_snapshot_ = true;
            break;
        }
        case MsgId::Refusal: {
            auto text = decode_refusal(r);
            if (!text) return;
            refused_ = true;
            fail("the server said: " + *text);
            break;
        }
        case MsgId::Snapshot: {
            auto snapshot = decode_snapshot(r);
            if (!snapshot) return;  // the mirror changes only for a whole message
            // Reliable snapshots arrive later than the unreliable ones sent after them; an
            // older one would take the world back in time.
            if (has_snapshot_ && !take_any_snapshot_ && snapshot->tick < world_.tick) return;
            take_any_snapshot_ = false;
            apply(std::move(*snapshot));
            break;
        }
        case MsgId::Log: {
            auto log = decode_log(r);
            if (!log) return;
            append_log(std::move(*log));
            break;
        }
        default:
            break;
    }
}

void Client::append_log(LogMessage&& message) {
    const uint64_t count = world_.log.size();
    if (message.first > count) return;
    // Skip what the mirror already has; never past the entries the message carries.
    const auto skip = static_cast<size_t>(std::min<uint64_t>(count - message.first, message.entries.size()));
    const size_t lines = message.entries.size() - skip;
    size_t text = 0;
    for (size_t i = skip; i < message.entries.size(); ++i) text += message.entries[i].text.size();
    if (lines > MaxChronicleLines - world_.log.size() || text > MaxChronicleTextBytes - log_text_) {
        leave_broken_server("the server sent more chronicle than any game writes (over " +
                            std::to_string(MaxChronicleLines) + " lines or " +
                            std::to_string(MaxChronicleTextBytes / (1024 * 1024)) +
                            " MiB of text); left it as broken");
        return;
    }
    for (size_t i = skip; i < message.entries.size(); ++i) world_.log.push_back(std::move(message.entries[i]));
    log_text_ += text;
}

void Client::leave_broken_server(const std::string& text) {
    refused_ = true;  // another attempt would only fill the mirror again
    fail(text);
    if (peer_) enet_peer_disconnect_now(peer_, 0);
    destroy_host();
}

void Client::apply(Snapshot&& snapshot) {
    paused_ = snapshot.paused;
    const bool remember = smoothing_ && has_snapshot_;
    shown_heroes_.clear();
    shown_sites_.clear();
    if (remember) {
        // Shown where each glide stands now: the last pass may have been as long ago as the
        // last snapshot (a frame per snapshot, or several snapshots in one pass), and gliding
        // on from what it showed would never catch up.
        interpolate();
        for (const Hero& h : world_.heroes) shown_heroes_[h.id] = h.pos;
        for (const Site& s : world_.sites) shown_sites_[s.id] = s.pos;
    }
    apply_snapshot(world_, std::move(snapshot));
    site_index_.reset();
    open_bounties_.reset();
    if (smoothing_) {
        hero_tracks_.clear();
        site_tracks_.clear();
        auto track = [](const std::unordered_map<int32_t, Point>& shown, int32_t id, Point& pos) {
            Track t{pos, pos};
            if (auto it = shown.find(id); it != shown.end()) t.from = it->second;
            // A long jump (a respawn) is shown at once rather than slid across the map.
            if (distance(t.from, t.to) > SnapDistance) t.from = t.to;
            pos = t.from;
            return t;
        };
        for (Hero& h : world_.heroes) hero_tracks_[h.id] = track(shown_heroes_, h.id, h.pos);
        for (Site& s : world_.sites) site_tracks_[s.id] = track(shown_sites_, s.id, s.pos);
        const int64_t t = now();
        if (last_snapshot_time_ != 0) {
            const double gap = ns_seconds(t - last_snapshot_time_);
            snapshot_interval_ = std::clamp(0.2 * gap + 0.8 * snapshot_interval_, 0.01, 0.25);
        }
        last_snapshot_time_ = t;
    }
    has_snapshot_ = true;
}

void Client::interpolate() {
    if (!smoothing_ || !has_snapshot_) return;
    double t = ns_seconds(now() - last_snapshot_time_) / snapshot_interval_;
    t = std::clamp(t, 0.0, 1.0);
    for (Hero& h : world_.heroes) {
        if (auto it = hero_tracks_.find(h.id); it != hero_tracks_.end()) {
            h.pos = lerp_point(it->second.from, it->second.to, t);
        }
    }
    for (Site& s : world_.sites) {
        if (auto it = site_tracks_.find(s.id); it != site_tracks_.end()) {
            s.pos = lerp_point(it->second.from, it->second.to, t);
        }
    }
}

void Client::send(MsgId id, const std::vector<uint8_t>& bytes) {
    ++messages_sent_;
    if (!peer_) return;
    send_packet(peer_, channel_of(id), bytes, is_reliable(id));
}

void Client::send_bare(MsgId id) { send(id, encode_bare(id)); }

bool Client::build(int32_t kind) {
    if (state_ != ClientState::joined) return false;
    const int64_t cost = world_.build_cost(kind);
    if (cost == 0 || cost > world_.kingdom.treasury) return false;
    send(MsgId::Build, encode_argument(MsgId::Build, kind));
    return true;
}

int32_t Client::post_bounty(int32_t kind, int32_t target, int64_t reward, bool objective) {
    if (state_ != ClientState::joined) return 0;
    if (!site_index_) site_index_.emplace(world_.sites);
    const Site* site = site_index_->find(target);
    if (!site || !site->alive || reward <= 0 || reward > world_.kingdom.treasury) return 0;
    // The server refuses a post past the open bound; the count takes in the posts sent
    // since the last snapshot.
    if (!open_bounties_) open_bounties_ = world_.board.open_count();
    if (*open_bounties_ >= MaxOpenBounties) return 0;
    PostBounty m;
    m.kind = static_cast<BountyKind>(kind);
    m.target = target;
    m.reward = reward;
    m.objective = objective;
    send(MsgId::PostBounty, encode_post_bounty(MsgId::PostBounty, m));
    ++*open_bounties_;
    return -1;  // the server assigns the id
}

bool Client::cancel_bounty(int32_t id) {
    if (state_ != ClientState::joined) return false;
    send(MsgId::CancelBounty, encode_argument(MsgId::CancelBounty, id));
    return true;
}

void Client::concede() {
    if (state_ != ClientState::joined) return;
    send_bare(MsgId::Concede);
}

void Client::set_input(const HeroInput& input) {
    if (state_ != ClientState::joined) return;
    const int64_t t = now();
    const bool same = input.dx == last_input_.dx && input.dy == last_input_.dy && input.attack == last_input_.attack;
    if (same && t - last_input_time_ < InputResendNs) return;
    send(MsgId::Input, encode_input(input));
    last_input_ = input;
    last_input_time_ = t;
}

bool Client::sign_on(int32_t bounty) {
    if (state_ != ClientState::joined) return false;
    send(MsgId::SignOn, encode_argument(MsgId::SignOn, bounty));
    return true;
}

void Client::leave_bounty() {
    if (state_ != ClientState::joined) return;
    send_bare(MsgId::LeaveBounty);
}

bool Client::buy_gear() {
    if (state_ != ClientState::joined) return false;
    const Hero* hero = world_.find_hero(hero_id_);
    if (!hero || !world_.can_buy_gear(*hero)) return false;
    send_bare(MsgId::BuyGear);
    return true;
}

}  // namespace vh::net
