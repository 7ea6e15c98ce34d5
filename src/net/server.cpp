#include "net/server.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "game/fixed_step.h"
#include "game/game_time.h"
#include "net/byte_io.h"
#include "net/client_messages.h"
#include "net/server_messages.h"
#include "net/snapshot.h"
#include "net/steady_clock.h"
#include "net/transport.h"
#include "net/wire_fields.h"

namespace vh::net {

namespace {

constexpr double MaxStepSeconds = 0.25;  // after a stall the game slows down instead of catching up
constexpr int MaxTicksPerUpdate = 100000;

bool is_loopback(const ENetAddress& address) { return (ENET_NET_TO_HOST_32(address.host) >> 24) == 127; }

// ENet applies the host's packet limit to sends as well; snapshots outgrow it, so it is
// lifted only while queueing our own packet (nothing is received meanwhile).
class AnyPacketSize {
public:
    explicit AnyPacketSize(ENetHost* host) : host_(host) {
        host_->maximumPacketSize = ENET_HOST_DEFAULT_MAXIMUM_PACKET_SIZE;
    }
    ~AnyPacketSize() { host_->maximumPacketSize = MaxClientPacketBytes; }
    AnyPacketSize(const AnyPacketSize&) = delete;
    AnyPacketSize& operator=(const AnyPacketSize&) = delete;

private:
    ENetHost* host_;
};

// ENet's datagram hook has no user pointer of its own: the server whose host this thread
// is servicing.
thread_local const Server* serviced_server = nullptr;

}  // namespace

double datagram_loss(double resend_rate) { return 1 - std::sqrt(1 - std::clamp(resend_rate, 0.0, 1.0)); }

int snapshot_copies(double datagram_loss, size_t datagrams) {
    // A snapshot in c copies arrives whole with chance (1 - loss^c)^datagrams, and takes c broadcasts.
    int best = 1;
    double best_share = 0;
    for (int copies = 1; copies <= MaxSnapshotCopies; ++copies) {
        const double whole = std::pow(1 - std::pow(datagram_loss, copies), static_cast<double>(datagrams));
        const double share = whole / copies;
        if (share > best_share) {
            best = copies;
            best_share = share;
        }
    }
    return best;
}

std::string chronicle_line(const LogEntry& entry) {
    std::string line(1, '[');
    line += format_game_time(entry.tick);
    line += "] ";
    line += entry.text;
    return line;
}

Server::Server(const ServerOptions& options, Clock clock, std::FILE* console)
    : options_(options),
      game_(options.rules, options.seed),
      clock_(clock ? std::move(clock) : Clock(steady_ns)),
      console_(console) {
    options_.speed = sane_speed(options_.speed);
}

Server::~Server() { stop(); }

int64_t Server::now() const { return clock_(); }

uint16_t Server::bound_port() const { return enet_host_ ? enet_host_->address.port : 0; }

size_t Server::connection_count() const {
    if (!enet_host_) return 0;
    size_t n = 0;
    for (size_t i = 0; i < enet_host_->peerCount; ++i) n += enet_host_->peers[i].state != ENET_PEER_STATE_DISCONNECTED;
    return n;
}

bool Server::listen(std::string& error) {
    if (!init_networking()) {
        error = "could not initialise networking";
        return false;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = options_.port;
    // The ruler's seat and room for connections still joining come on top of the seats.
    enet_host_ = enet_host_create(&address, options_.peer_limit + 1 + JoiningSlots, ChannelCount, 0, 0);
    if (!enet_host_) {
        error = "could not listen on UDP port " + std::to_string(options_.port) +
                " (in use or reserved by other software?); try another with --port";
        return false;
    }
    enet_host_->maximumPacketSize = MaxClientPacketBytes;
    enet_host_->maximumWaitingData = MaxWaitingDataBytes;
    enet_host_->intercept = before_datagram;
    last_update_ = now();
    return true;
}

bool Server::send(ENetPeer* peer, uint8_t channel, const std::vector<uint8_t>& bytes, bool reliable) {
    const AnyPacketSize any_size(enet_host_);
    const bool queued = send_packet(peer, channel, bytes, reliable);
    if (queued && reliable) count_reliable(peer, bytes.size());
    count_sent(bytes.size());
    return queued;
}

void Server::send_welcome(ENetPeer* peer, const std::vector<uint8_t>& bytes) {
    count_sent(bytes.size());
    if (ENetPacket* packet = send_watched(peer, ReliableChannel, bytes, welcome_done, this)) {
        welcomes_on_their_way_[packet] = peer;
        count_reliable(peer, bytes.size());
    }
}

void Server::count_sent(size_t bytes) {
    stats_.packets_sent += 1;
    stats_.bytes_sent += bytes;
}

void Server::count_reliable(ENetPeer* peer, size_t bytes) {
    if (const auto it = sessions_.find(peer); it != sessions_.end())
        it->second.resends.queued(datagrams_for(peer, bytes));
}

uint64_t Server::new_token() {
    for (;;) {
        const uint64_t high = token_source_();
        const uint64_t low = token_source_();
        const uint64_t token = (high << 32) | (low & 0xFFFFFFFFu);
        if (token != 0) return token;
    }
}

bool Server::limits_apply(const ENetAddress& address) const {
    return !(options_.loopback_exempt && is_loopback(address));
}

size_t Server::players_from(const ENetAddress& address) const {
    size_t n = 0;
    for (const auto& [peer, session] : sessions_) n += session.joined && peer->address.host == address.host;
    return n;
}

size_t Server::heroes_from(const ENetAddress& address, int32_t hero_replaced) const {
    size_t n = 0;
    for (const auto& [peer, session] : sessions_) {
        if (!session.joined || peer == ruler_peer_ || peer->address.host != address.host) continue;
        n += hero_replaced == 0 || session.hero_id != hero_replaced;
    }
    return n;
}

size_t Server::peers_allowed(const ENetAddress& address) const {
    if (!limits_apply(address)) return ENET_PROTOCOL_MAXIMUM_PEER_ID;
    return players_from(address) + PendingPerAddress;
}

int ENET_CALLBACK Server::before_datagram(ENetHost* host, ENetEvent*) {
    // ENet reads its per-address limit only for a connect request, and counts the address's
    // peers in every state; so the limit is set for the sender of each datagram before ENet
    // handles it, and a handshake that would go past the address's share never takes a slot.
    if (serviced_server) host->duplicatePeers = serviced_server->peers_allowed(host->receivedAddress);
    return 0;
}

void Server::drop_stalled_handshakes() {
    const int64_t t = now();
    handshakes_.resize(enet_host_->peerCount);
    for (size_t i = 0; i < enet_host_->peerCount; ++i) {
        ENetPeer& peer = enet_host_->peers[i];
        Handshake& h = handshakes_[i];
        const bool joining = peer.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
                             peer.state == ENET_PEER_STATE_CONNECTION_PENDING ||
                             peer.state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
        if (!joining) {
            h = {};
        } else if (!h.seen || h.connect_id != peer.connectID) {
            h = {true, peer.connectID, t};
        } else if (t - h.since > seconds_ns(HelloTimeoutSeconds)) {
            // A peer that never answers would keep the slot for ENet's whole time-out. No
            // message can reach it before the handshake ends, but ENet's own disconnect can,
            // so a client still there learns at once that it was dropped.
            enet_peer_disconnect_now(&peer, 0);
            h = {};
        }
    }
}

void Server::on_connect(ENetPeer* peer) {
    sessions_.erase(peer);
    Session session;
    session.connected_at = now();
    session.command_allowance = CommandBurst;
    session.allowance_at = session.connected_at;
    session.heard_at = session.connected_at;
    session.heard_stamp = peer->lastReceiveTime;
    sessions_.insert_or_assign(peer, std::move(session));
}

void Server::drop_idle_sessions() {
    const int64_t t = now();
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        // ENet disconnects a refused peer once its Refusal is acknowledged. A refused program
        // ends without answering that, and ENet would keep its slot, one of its address's
        // few, until its own time-out: every player after a few refusals would go unheard.
        Session& session = it->second;
        const bool told = session.refused && it->first->state == ENET_PEER_STATE_DISCONNECTING;
        if (told || (session.refused && t - session.refused_at > seconds_ns(HelloTimeoutSeconds))) {
            enet_peer_disconnect_now(it->first, 0);
            it = sessions_.erase(it);
            continue;
        }
        // Said nothing: told why, then let go like any refused peer.
        if (!session.joined && !session.refused && !session.seat_wait &&
            t - session.connected_at > seconds_ns(HelloTimeoutSeconds))
            refuse(it->first, session, NoHelloText);
        ++it;
    }
}

Server::HeroBound Server::new_hero_bound(const ENetAddress& address) {
    if (player_heroes_.size() >= MaxPlayerHeroes) return {"this game is full"};
    if (!limits_apply(address)) return {};
    if (const auto it = game_heroes_by_address_.find(address.host);
        it != game_heroes_by_address_.end() && it->second >= NewHeroesPerAddressPerGame)
        return {"too many new heroes from this address in this game"};
    const int64_t t = now();
    std::erase_if(new_heroes_by_address_,
                  [&](const auto& entry) { return t - entry.second.first >= seconds_ns(60.0); });
    if (const auto it = new_heroes_by_address_.find(address.host);
        it != new_heroes_by_address_.end() && it->second.second >= NewHeroesPerAddressPerMinute)
        return {"too many new heroes from this address", it->second.first + seconds_ns(60.0)};
    return {};
}

void Server::count_new_hero(const ENetAddress& address) {
    if (!limits_apply(address)) return;
    new_heroes_by_address_.try_emplace(address.host, now(), 0).first->second.second += 1;
    game_heroes_by_address_[address.host] += 1;
}

bool Server::seated(int32_t hero_id) const {
    for (const auto& [peer, session] : sessions_)
        if (session.joined && session.hero_id == hero_id) return true;
    return false;
}

Server::TakeOver Server::hero_to_take_over(const ENetAddress& address, const std::string& name) const {
    const int64_t t = now();
    TakeOver take;
    std::tuple<bool, bool, int64_t> best_key{};
    for (const auto& [id, hero] : player_heroes_) {
        if (hero.unseated_since == 0 || seated(id)) continue;
        // Its player may be on the way back with its token: the hero waits for it,
        // whatever the address asking.
        if (t < hero.reconnect_until) {
            if (take.next_at == 0 || hero.reconnect_until < take.next_at) take.next_at = hero.reconnect_until;
            continue;
        }
        // Smallest first: the address's own heroes, the one of this name, the one unseated longest.
        const std::tuple<bool, bool, int64_t> key{hero.address != address.host, hero.name != name, hero.unseated_since};
        if (take.hero == 0 || key < best_key) {
            take.hero = id;
            best_key = key;
        }
    }
    return take;
}

void Server::note_heard() {
    const int64_t t = now();
    for (auto& [peer, session] : sessions_) {
        // ENet stamps a peer when an acknowledgement comes from it; a live client answers its pings.
        if (peer->lastReceiveTime == session.heard_stamp) continue;
        session.heard_stamp = peer->lastReceiveTime;
        session.heard_at = t;
        session.heard += 1;
    }
}

int64_t Server::let_go_at(const Session& session) const {
    // ENet gives a connection up once something sent over it has waited LostAfterMs for an
    // answer; the first thing sent after the last answer leaves within its ping interval.
    return session.heard_at + ms_ns(LostAfterMs + ENET_PEER_PING_INTERVAL);
}

int64_t Server::quiet_hero_let_go_at(const ENetAddress& address, int32_t hero_replaced) const {
    const int64_t t = now();
    int64_t first = 0;
    for (const auto& [peer, session] : sessions_) {
        if (!session.joined || peer == ruler_peer_ || peer->address.host != address.host) continue;
        if (hero_replaced != 0 && session.hero_id == hero_replaced) continue;
        if (t - session.heard_at < seconds_ns(QuietSeconds)) continue;
        const int64_t at = let_go_at(session);
        if (first == 0 || at < first) first = at;
    }
    return first;
}

bool Server::allow_command(Session& session) {
    const int64_t t = now();
    const double earned = static_cast<double>(t - session.allowance_at) / NsPerSecond * CommandsPerSecond;
    session.command_allowance = std::min(CommandBurst, session.command_allowance + std::max(earned, 0.0));
    session.allowance_at = t;
    if (session.command_allowance < 1) return false;
    session.command_allowance -= 1;
    return true;
}

void Server::refuse(ENetPeer* peer, Session& session, const std::string& text) {
    session.refused = true;
    session.refused_at = now();
    send(peer, ReliableChannel, encode_refusal(text), true);
    enet_peer_disconnect_later(peer, 0);
}

void Server::on_receive(ENetPeer* peer, const uint8_t* data, size_t size) {
    auto it = sessions_.find(peer);
    if (it == sessions_.end()) return;
    Session& session = it->second;
    session.heard_at = now();
    session.heard += 1;
    if (size == 0) return;
    ByteReader r{data, size};
    uint8_t id = 0;
    r.read_u8(id);

    if (id == static_cast<uint8_t>(MsgId::Hello)) {
        if (session.joined || session.refused) return;
        if (auto hello = decode_hello(r)) join(peer, session, *hello);
        return;
    }
    if (!session.joined) return;
    // Steering is state, not an event; every other command may write to the chronicle.
    if (id != static_cast<uint8_t>(MsgId::Input) && !allow_command(session)) return;

    const bool hero = session.role == Role::hero && session.hero_id != 0;
    const bool ruler = peer == ruler_peer_;
    switch (static_cast<MsgId>(id)) {
    case MsgId::Input:
        if (auto input = decode_input(r); input && hero) game_.set_input(session.hero_id, *input);
        break;
    case MsgId::SignOn:
        if (auto bounty = decode_argument(r); bounty && hero) game_.sign_on(session.hero_id, *bounty);
        break;
    case MsgId::LeaveBounty:
        if (decode_bare(r) && hero) game_.leave_bounty(session.hero_id);
        break;
    case MsgId::BuyGear:
        if (decode_bare(r) && hero) game_.buy_gear(session.hero_id);
        break;
    case MsgId::Build:
        if (auto kind = decode_argument(r); kind && ruler) game_.build(*kind);
        break;
    case MsgId::PostBounty:
        if (auto post = decode_post_bounty(r); post && ruler)
            game_.post_bounty(static_cast<int32_t>(post->kind), post->target, post->reward, post->objective);
        break;
    case MsgId::CancelBounty:
        if (auto bounty = decode_argument(r); bounty && ruler) game_.cancel_bounty(*bounty);
        break;
    case MsgId::Concede:
        if (decode_bare(r) && ruler) game_.concede();
        break;
    default:
        break;  // unknown ids and the server's own messages
    }
}

void Server::join(ENetPeer* peer, Session& session, const Hello& hello) {
    if (hello.version == ProtocolVersion) {
        session.role = hello.role;
        session.name = player_name(hello.name, hello.role);
    }
    const JoinRequest request = join_request(peer, session, hello);
    const AdmissionDecision decision = admit(request);
    switch (decision.admission) {
        case Admission::refuse:
            refuse(peer, session, decision.refusal);
            return;
        case Admission::wait_for_ruler:
            session.seat_wait = Session::SeatWait{ruler_peer_, sessions_.at(ruler_peer_).heard, now(), hello};
            return;
        case Admission::seat:
            break;
    }
    seat(peer, session, hello, request, decision.take_over);
}

JoinRequest Server::join_request(const ENetPeer* peer, const Session& session, const Hello& hello) {
    JoinRequest request;
    request.version = hello.version;
    if (hello.version != ProtocolVersion) return request;
    request.role = hello.role;
    if (hello.role == Role::ruler) {
        request.rejoin = hello.token != 0 && hello.token == ruler_token_;
        request.ruler_seated = ruler_peer_ != nullptr;
        request.from_ruler_address = ruler_peer_ != nullptr && ruler_peer_->address.host == peer->address.host;
        if (const int64_t left = ruler_held_until_ - now();
            ruler_token_ != 0 && left > 0 && peer->address.host != ruler_held_for_)
            request.ruler_seat_held_ns = left;
        return request;
    }
    const auto known = hello.token != 0 ? hero_tokens_.find(hello.token) : hero_tokens_.end();
    request.rejoin = known != hero_tokens_.end();
    request.game_over = game_.world().outcome != Outcome::running;
    size_t heroes = 0;
    for (const auto& [other, s] : sessions_) heroes += s.joined && other != ruler_peer_;
    request.seats_full = heroes >= options_.peer_limit;
    const int32_t replaced = request.rejoin ? known->second : 0;
    request.address_full = limits_apply(peer->address) && heroes_from(peer->address, replaced) >= HeroesPerAddress;
    if (request.address_full) {
        if (const int64_t at = quiet_hero_let_go_at(peer->address, replaced); at != 0)
            request.address_frees_in_ns = std::max<int64_t>(at - now(), 1);
    }
    if (!request.rejoin) {
        const HeroBound bound = new_hero_bound(peer->address);
        request.new_hero_bound = bound.text;
        if (!bound.text.empty()) {
            const TakeOver take = hero_to_take_over(peer->address, session.name);
            request.hero_to_take_over = take.hero;
            // Whichever comes first: the bound frees, or a hero's player is no longer on the way back.
            int64_t frees_at = bound.frees_at;
            if (take.next_at != 0 && (frees_at == 0 || take.next_at < frees_at)) frees_at = take.next_at;
            if (frees_at != 0) request.new_hero_in_ns = std::max<int64_t>(frees_at - now(), 1);
        }
    }
    return request;
}

void Server::seat(ENetPeer* peer, Session& session, const Hello& hello, const JoinRequest& request,
                  int32_t take_over) {
    const bool as_ruler = hello.role == Role::ruler;
    const bool ruler_rejoin = as_ruler && request.rejoin;
    const bool hero_rejoin = !as_ruler && request.rejoin;
    uint64_t token = 0;
    if (as_ruler) {
        if (ruler_peer_ != nullptr) {
            // A rejoin: the old connection goes without a departure line.
            ENetPeer* old = ruler_peer_;
            enet_peer_disconnect_now(old, 0);
            sessions_.erase(old);
        } else if (!ruler_rejoin) {
            ruler_token_ = new_token();
        }
        ruler_peer_ = peer;
        ruler_held_until_ = 0;
        std::fprintf(console_, "%s %s as the ruler.\n", session.name.c_str(), ruler_rejoin ? "rejoined" : "joined");
        token = ruler_token_;
    } else if (hero_rejoin) {
        session.hero_id = hero_tokens_.at(hello.token);
        for (auto other = sessions_.begin(); other != sessions_.end();) {
            if (other->first != peer && other->second.joined && other->second.hero_id == session.hero_id) {
                enet_peer_disconnect_now(other->first, 0);
                other = sessions_.erase(other);
            } else {
                ++other;
            }
        }
        std::fprintf(console_, "%s rejoined as a hero.\n", session.name.c_str());
        token = hello.token;
    } else {
        if (take_over != 0) {
            // Its player has gone: the old tokens would take it back from the new one.
            session.hero_id = take_over;
            std::erase_if(hero_tokens_, [&](const auto& entry) { return entry.second == take_over; });
            game_.hand_over_hero(take_over, session.name);
        } else {
            count_new_hero(peer->address);
            session.hero_id = game_.add_player_hero(session.name);
        }
        token = new_token();
        hero_tokens_[token] = session.hero_id;
        std::fprintf(console_, "%s joined as a hero.\n", session.name.c_str());
    }
    if (!as_ruler) player_heroes_[session.hero_id] = PlayerHero{peer->address.host, session.name, 0, 0};
    session.joined = true;
    // A token the player already had is its own whether or not this Welcome arrives.
    session.holds_token = ruler_rejoin || hero_rejoin;

    Welcome welcome;
    welcome.role = hello.role;
    welcome.hero_id = session.hero_id;
    welcome.token = token;
    welcome.rules = game_.world().rules;
    send_welcome(peer, encode_welcome(MsgId::Welcome, welcome));

    // Reliably, so a player on a lossy link has a world to show once it is in.
    send_snapshot(peer, session, encode_snapshot(build_snapshot(game_.world(), paused())), now());

    send_log(peer, session);
    std::fflush(console_);
}

void Server::on_disconnect(ENetPeer* peer, bool deliberate) {
    auto it = sessions_.find(peer);
    if (it == sessions_.end()) return;
    const Session& session = it->second;
    // A player who left on purpose has thrown its token away, and one whose Welcome never
    // arrived never had it: only a player who lost its connection comes back by token.
    const bool may_return = !deliberate && session.holds_token;
    if (peer == ruler_peer_) {
        ruler_peer_ = nullptr;
        ruler_held_until_ = may_return ? now() + seconds_ns(RulerSeatHoldSeconds) : 0;
        ruler_held_for_ = peer->address.host;
        const char* next = game_.world().outcome != Outcome::running ? "; the game is over"
                           : options_.auto_ruler                     ? "; the scripted ruler takes over"
                                                                     : "; the game is paused until a ruler joins";
        std::fprintf(console_, "%s (the ruler) disconnected%s.\n", session.name.c_str(), next);
    } else if (session.hero_id != 0) {
        game_.set_input(session.hero_id, HeroInput{});
        if (auto hero = player_heroes_.find(session.hero_id); hero != player_heroes_.end()) {
            hero->second.unseated_since = now();
            hero->second.reconnect_until = now() + (may_return ? seconds_ns(ReconnectWindowSeconds) : 0);
        }
        std::fprintf(console_, "%s (a hero) disconnected.\n", session.name.c_str());
    }
    std::fflush(console_);
    sessions_.erase(it);
}

void Server::settle_seat_waits() {
    std::vector<ENetPeer*> waiting;
    for (const auto& [peer, session] : sessions_)
        if (session.seat_wait) waiting.push_back(peer);
    const int64_t t = now();
    for (ENetPeer* peer : waiting) {
        const auto it = sessions_.find(peer);
        if (it == sessions_.end() || !it->second.seat_wait) continue;
        Session& session = it->second;
        const Session::SeatWait wait = *session.seat_wait;
        const auto sitting = ruler_peer_ != nullptr ? sessions_.find(ruler_peer_) : sessions_.end();
        if (ruler_peer_ == wait.ruler && sitting != sessions_.end()) {
            // Only its leave or ENet's time-out frees the seat: a program that stalls for a
            // while is still the ruler when it goes on.
            if (sitting->second.heard != wait.ruler_heard) {
                session.seat_wait.reset();
                refuse(peer, session, "this game already has a ruler");
            } else if (t - wait.since >= seconds_ns(RulerSeatWaitSeconds)) {
                session.seat_wait.reset();
                refuse(peer, session, quiet_ruler_text(let_go_at(sitting->second) - t));
            }
            continue;
        }
        // The sitting connection is gone, or its ruler is back by token on another: decide again.
        session.seat_wait.reset();
        join(peer, session, wait.hello);
    }
}

void Server::welcome_done(ENetPacket* packet) {
    auto* server = static_cast<Server*>(packet->userData);
    const auto it = server->welcomes_on_their_way_.find(packet);
    if (it == server->welcomes_on_their_way_.end()) return;
    if (const auto session = server->sessions_.find(it->second); session != server->sessions_.end() && delivered(packet))
        session->second.holds_token = true;
    server->welcomes_on_their_way_.erase(it);
}

void Server::update(int wait_ms) {
    if (!enet_host_) return;

    ENetEvent event;
    serviced_server = this;
    int result = enet_host_service(enet_host_, &event, static_cast<enet_uint32>(std::max(wait_ms, 0)));
    int events = 0;
    while (result > 0) {
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            stats_.connections += 1;
            on_connect(event.peer);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            on_disconnect(event.peer, event.data == DeliberateLeave);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            stats_.packets_received += 1;
            on_receive(event.peer, event.packet->data, event.packet->dataLength);
            enet_packet_destroy(event.packet);
            break;
        default:
            break;
        }
        // Events left over stay queued in ENet for the next update.
        if (++events >= MaxEventsPerUpdate) break;
        result = enet_host_service(enet_host_, &event, 0);
    }
    serviced_server = nullptr;
    note_heard();
    settle_seat_waits();
    drop_idle_sessions();
    drop_stalled_handshakes();

    const int64_t t = now();
    const double dt = std::clamp(ns_seconds(t - last_update_), 0.0, MaxStepSeconds);
    last_update_ = t;

    simulate(dt);

    snapshot_accumulator_ += dt;
    if (snapshot_accumulator_ >= 1.0 / options_.snapshot_rate) {
        snapshot_accumulator_ = 0;
        broadcast_snapshot();
    }

    if (options_.print_log) print_chronicle();
    ease_lossy_links(enet_host_);
    enet_host_flush(enet_host_);
    for (auto& [peer, session] : sessions_) stats_.reliable_resends += session.resends.update(peer);
}

void Server::simulate(double dt) {
    if (paused() || game_.world().outcome != Outcome::running) {
        tick_accumulator_ = 0;
        return;
    }
    run_fixed_steps(
        tick_accumulator_, dt, options_.speed, MaxTicksPerUpdate,
        [this] { return game_.world().outcome == Outcome::running; },
        [this] {
            if (options_.auto_ruler && ruler_peer_ == nullptr) scripted_ruler_.update(game_.world(), game_);
            game_.step();
        });
}

void Server::broadcast_snapshot() {
    if (sessions_.empty()) return;
    stats_.snapshot_broadcasts += 1;
    // Encoded once; every joined peer gets the same bytes.
    const std::vector<uint8_t> bytes = encode_snapshot(build_snapshot(game_.world(), paused()));
    const int64_t t = now();
    for (auto& [peer, session] : sessions_) {
        if (!session.joined) continue;
        send_snapshot(peer, session, bytes, t);
        send_log(peer, session);
    }
}

void Server::send_snapshot(ENetPeer* peer, Session& session, const std::vector<uint8_t>& bytes, int64_t t) {
    // Once a second one goes reliably, standing in for that broadcast's unreliable one, while
    // few of the peer's are still on their way; the client keeps whichever kind is newest.
    // It waits for the last snapshot's copies to have gone.
    if (session.copies_left == 0 &&
        (!session.reliable_snapshot_at || t - *session.reliable_snapshot_at >= seconds_ns(ReliableSnapshotSeconds)) &&
        reliable_messages_pending(peer, static_cast<uint8_t>(MsgId::Snapshot)).messages < ReliableSnapshotsOnTheirWay) {
        send(peer, ReliableChannel, bytes, true);
        session.reliable_snapshot_at = t;
        return;
    }
    // The last snapshot again while it has copies to go; else this one, in as many copies as
    // the link needs.
    if (session.copies_left > 0) {
        --session.copies_left;
        if (session.snapshot_copies.repeat()) {
            count_sent(session.snapshot_copies.size());
            return;
        }
    }
    const int copies = snapshot_copies(datagram_loss(session.resends.rate()), datagrams_for(peer, bytes.size()));
    {
        const AnyPacketSize any_size(enet_host_);
        session.snapshot_copies.send(peer, UnreliableChannel, bytes, copies > 1);
    }
    count_sent(bytes.size());
    session.copies_left = copies - 1;
}

void Server::send_log(ENetPeer* peer, Session& session) {
    const auto& log = game_.world().log;
    while (session.log_sent < log.size()) {
        LogMessage message;
        message.first = static_cast<uint32_t>(session.log_sent);  // the wire keeps the low 32 bits
        size_t bytes = message_size(message);
        for (uint64_t i = session.log_sent; i < log.size(); ++i) {
            const size_t entry = wire_size(log[i]);
            if (!message.entries.empty() && bytes + entry > MaxLogMessageBytes) break;
            message.entries.push_back(log[i]);
            bytes += entry;
        }
        // Lines count as sent only once queued; a refused send is tried again next time.
        if (!send(peer, ReliableChannel, encode_log(message), true)) return;
        session.log_sent += message.entries.size();
    }
}

void Server::print_chronicle() {
    const auto& log = game_.world().log;
    for (; log_printed_ < log.size(); ++log_printed_) {
        const std::string line = chronicle_line(log[log_printed_]);
        std::fprintf(console_, "%s\n", line.c_str());
    }
    std::fflush(console_);
}

void Server::stop() {
    if (!enet_host_) return;
    for (auto& [peer, session] : sessions_) enet_peer_disconnect_now(peer, 0);
    enet_host_flush(enet_host_);
    enet_host_destroy(enet_host_);
    enet_host_ = nullptr;
    sessions_.clear();
    ruler_peer_ = nullptr;
}

}  // namespace vh::net
