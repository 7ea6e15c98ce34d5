/*
 * Turns the command line into BotOptions in one pass from left to right. An unknown argument, a
 * flag without its value or the lack of a valid role gives nullopt, which main answers with the
 * usage text.
 */
#include "bot/options.h"

#include <cstdlib>

namespace vh::bot {

const std::string_view UsageText =
    "usage: varnholt_bot --role ruler|hero [--connect HOST[:PORT]] [--name NAME] [--quiet]\n";

namespace {

// Leading decimal digits, 0 when there are none; the port keeps its low 16 bits.
uint16_t read_port(const std::string& text) {
    return static_cast<uint16_t>(std::strtoul(text.c_str(), nullptr, 10) & 0xFFFFu);
}

}  // namespace

std::optional<BotOptions> parse_options(std::span<const char* const> args) {
    if (args.empty()) return std::nullopt;
    BotOptions options;
    bool role_valid = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--quiet") {
            options.quiet = true;
            continue;
        }
        if (arg != "--role" && arg != "--connect" && arg != "--name") return std::nullopt;
        if (i + 1 >= args.size()) return std::nullopt;
        // The next argument is taken whatever it looks like: "--name --quiet" names the bot
        // "--quiet".
        const std::string_view value = args[++i];
        if (arg == "--role") {
            // The last --role decides, so a bad value after a good one still fails the parse.
            role_valid = value == "ruler" || value == "hero";
            if (role_valid) options.role = value == "ruler" ? Role::ruler : Role::hero;
        } else if (arg == "--connect") {
            // "a:81" gives host "a" and port 81; without a colon, substr keeps the whole value.
            const size_t colon = value.find(':');
            options.host = std::string(value.substr(0, colon));
            options.port = colon == std::string_view::npos ? net::DefaultPort : read_port(std::string(value.substr(colon + 1)));
        } else {
            options.name = std::string(value);
        }
    }
    if (!role_valid) return std::nullopt;
    return options;
}

}  // namespace vh::bot
