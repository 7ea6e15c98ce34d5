/*
 * Turns the server's command line into a ProgramOptions, starting from the defaults and
 * overwriting fields from left to right, so a repeated option keeps its last value. Numbers pass
 * through the lenient readers below, which bend odd input into range instead of refusing it. Only
 * an unknown word or a missing value makes the whole parse fail.
 */
#include "server/options.h"

#include <cstdlib>
#include <limits>
#include <string_view>

namespace vh::server {

const std::string_view UsageText =
    "usage: varnholt_server [--port N] [--seed N] [--speed X] [--auto-ruler] [--quiet]\n"
    "                       [--max-minutes M] [--exit-when-over]\n";

namespace {

// Leading digits only; text without digits gives 0 (the conversions never throw).
uint16_t read_port(const char* text) {
    // Keeps the low 16 bits, so 70000 becomes 4464.
    return static_cast<uint16_t>(std::strtoul(text, nullptr, 10) & 0xFFFFu);
}

// Clamps instead of wrapping: 99999999999 gives 2147483647.
int32_t read_int32(const char* text) {
    long long value = std::strtoll(text, nullptr, 10);
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace

std::optional<ProgramOptions> parse_options(std::span<const char* const> args) {
    ProgramOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // False for the last argument, so a trailing "--port" matches no branch and ends in the
        // refusal.
        const bool has_value = i + 1 < args.size();
        if (arg == "--auto-ruler") {
            options.server.auto_ruler = true;
        } else if (arg == "--quiet") {
            options.server.print_log = false;
        } else if (arg == "--exit-when-over") {
            options.exit_when_over = true;
        } else if (arg == "--port" && has_value) {
            // The increment consumes the value unseen: "--port --quiet" gives port 0 and leaves
            // the log on.
            options.server.port = read_port(args[++i]);
        } else if (arg == "--seed" && has_value) {
            options.server.seed = std::strtoull(args[++i], nullptr, 10);
        } else if (arg == "--speed" && has_value) {
            options.server.speed = net::sane_speed(std::strtod(args[++i], nullptr));
        } else if (arg == "--max-minutes" && has_value) {
            options.max_minutes = read_int32(args[++i]);
        } else {
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace vh::server
