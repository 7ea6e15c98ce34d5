/*
 * Joins a server, then runs one loop that services the network client, stops when the game has
 * ended and otherwise lets a script act on the client's world. The scripts also get the client as
 * the target of their orders, so one connection carries both what the bot sees and what it does.
 * The signal handler only stores a number; the loop reads it once per pass and does the
 * disconnecting itself.
 */
#include "bot/bot.h"

#include <chrono>
#include <csignal>
#include <thread>

#include "bot/scripted_hero.h"
#include "game/scripted_ruler.h"

namespace vh::bot {

const char* role_name(Role role) {
    // Without a default label the compiler can warn when a new role has no case here.
    switch (role) {
        case Role::ruler: return "ruler";
        case Role::hero: return "hero";
    }
    return "?";
}

bool connect_and_wait(net::Client& client, const std::string& host, uint16_t port, Role role,
                      const std::string& name, int wait_ms) {
    if (!client.connect(host, port, role, name)) return false;
    // The steady clock keeps wall-clock changes from stretching or cutting the wait. The deadline
    // is tested between service calls, so the last call may run past it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (client.state() == net::ClientState::connecting) {
        if (std::chrono::steady_clock::now() >= deadline) break;
        client.service(10);
    }
    // Still connecting here means the deadline passed, since any other state ends the loop. An
    // attempt that failed by itself keeps its own error.
    if (client.state() == net::ClientState::connecting) {
        client.fail("no answer from " + host + ":" + std::to_string(port));
    }
    return client.state() == net::ClientState::joined;
}

bool gives_up(const net::Client& client) {
    const net::ClientState state = client.state();
    return state != net::ClientState::joined && state != net::ClientState::connecting && !client.can_reconnect();
}

namespace {

// A handler may interrupt the loop anywhere, so the flag has a type that is written in one piece
// and is reread on every pass.
volatile std::sig_atomic_t asked_to_leave = 0;

extern "C" void on_leave_signal(int signal) { asked_to_leave = signal; }

// A hero that is no longer in the world gets no summary line.
void print_summary(const net::Client& client, const std::string& name, Role role, std::FILE* out) {
    const World& world = client.world();
    const char* outcome = outcome_name(world.outcome);
    if (role == Role::ruler) {
        std::fprintf(out, "%s: game over (%s). Treasury %lld, palace %d/%d.\n", name.c_str(), outcome,
                     static_cast<long long>(world.kingdom.treasury), world.kingdom.palace_hp,
                     world.kingdom.palace_max_hp);
    } else if (const Hero* hero = world.find_hero(client.hero_id())) {
        std::fprintf(out, "%s: game over (%s). Earned %lld gold from %d bounties; %d kills, %d deaths, gear %d.\n",
                     name.c_str(), outcome, static_cast<long long>(hero->bounty_gold), hero->bounties, hero->kills,
                     hero->deaths, hero->gear);
    }
    std::fflush(out);
}

}  // namespace

void leave_on_signals() {
    std::signal(SIGINT, on_leave_signal);
    std::signal(SIGTERM, on_leave_signal);
}

int leave_signal() { return asked_to_leave; }

int run_bot(const BotOptions& options, std::FILE* out, std::FILE* err) {
    const std::string name = !options.name.empty() ? options.name
                             : options.role == Role::ruler ? "Bot Crown"
                                                           : "Bot";
    net::Client client;
    client.set_auto_reconnect(true);
    // Past the client's own longest attempt: on a lossy link an answered connection gets
    // more time, and the client's time-out says better why a join failed.
    const int join_wait_ms = static_cast<int>(net::Client::LongestAttemptNs / 1'000'000) + 1000;
    if (!connect_and_wait(client, options.host, options.port, options.role, name, join_wait_ms)) {
        std::fprintf(err, "%s: could not join: %s\n", name.c_str(), client.error().c_str());
        return 1;
    }
    if (!options.quiet) {
        std::fprintf(out, "%s joined %s:%u as the %s.\n", name.c_str(), options.host.c_str(),
                     static_cast<unsigned>(options.port), role_name(options.role));
        std::fflush(out);
    }

    ScriptedRuler ruler;
    HeroScript hero_script;
    for (;;) {
        // connect_and_wait does not look at the flag, so a signal during the join takes effect
        // only here, on the first pass.
        if (asked_to_leave != 0) {
            client.disconnect();  // graceful while joined
            return 1;
        }
        if (gives_up(client)) {
            // One branch is a temporary, so the whole expression yields a temporary string, which
            // the const reference keeps alive to the end of this block.
            const std::string& text = client.error().empty() ? std::string("disconnected from the server")
                                                             : client.error();
            std::fprintf(err, "%s: %s\n", name.c_str(), text.c_str());
            return 1;
        }
        client.service(5);
        if (client.state() != net::ClientState::joined || !client.has_snapshot()) {
            // Between reconnect attempts the client has no host and returns at once.
            if (client.state() == net::ClientState::failed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // Tested ahead of the scripts, so they give no orders once the game is over.
        if (client.world().outcome != Outcome::running) {
            print_summary(client, name, options.role, out);
            client.disconnect();
            return 0;
        }
        // A pause holds back only the hero script; the ruler script keeps running through it.
        if (options.role == Role::ruler) {
            ruler.update(client.world(), client);
        } else if (!client.paused()) {
            bot_hero_step(hero_script, client.world(), client.hero_id(), client);
        }
    }
}

}  // namespace vh::bot
