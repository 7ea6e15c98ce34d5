// varnholt_server: runs one game without a window and serves it over UDP.

#include <cstdio>
#include <span>
#include <string>

#include "net/server.h"
#include "net/steady_clock.h"
#include "server/options.h"

// Exit codes are 2 for a refused command line, 1 when the port can't be opened, and 0 after a
// finished game with --exit-when-over. Without that option the loop has no way out.
int main(int argc, char** argv) {
    // The argc test matters when argc is 0: argc - 1 would turn into a huge span size.
    const auto parsed = vh::server::parse_options(std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
    if (!parsed) {
        std::fwrite(vh::server::UsageText.data(), 1, vh::server::UsageText.size(), stderr);
        return 2;
    }
    const vh::server::ProgramOptions& options = *parsed;

    vh::net::Server server(options.server);
    std::string error;
    if (!server.listen(error)) {
        std::fprintf(stderr, "varnholt_server: %s\n", error.c_str());
        return 1;
    }
    // Port 0 lets the system choose: name the port really bound.
    std::printf("Varnholt server listening on UDP port %u (seed %llu, speed %gx%s).\n",
                static_cast<unsigned>(server.bound_port()), static_cast<unsigned long long>(options.server.seed),
                server.options().speed,
                options.server.auto_ruler ? ", scripted ruler until a ruler joins" : ", paused until a ruler joins");
    // Piped output is usually block-buffered, so a parent process waiting for the port would not
    // see this line without the flush.
    std::fflush(stdout);

    // Widened before multiplying, since a large minute count would overflow 32 bits. Ten minutes
    // are 600 game seconds.
    const int64_t concede_tick = static_cast<int64_t>(options.max_minutes) * 60 * vh::TicksPerSecond;
    bool over = false;
    int64_t over_since = 0;
    for (;;) {
        server.update(2);
        const vh::World& world = server.game().world();
        if (options.max_minutes > 0 && world.tick >= concede_tick) server.game().concede();
        if (world.outcome == vh::Outcome::running) continue;
        if (!over) {
            over = true;
            over_since = vh::net::steady_ns();
            std::printf("Game over: %s at game time %lld s.\n", vh::outcome_name(world.outcome),
                        static_cast<long long>(world.tick / vh::TicksPerSecond));
            std::fflush(stdout);
        }
        // Measured in real time, not ticks, so clients are still served for three seconds after
        // the end at any speed.
        if (options.exit_when_over && vh::net::steady_ns() - over_since > 3'000'000'000LL) break;
    }
    server.stop();
    return 0;
}
