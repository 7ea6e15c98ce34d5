#pragma once
// Command line of the bot.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "game/world.h"
#include "net/protocol.h"

namespace vh::bot {

struct BotOptions {
    Role role = Role::hero;
    std::string host = "127.0.0.1";
    uint16_t port = net::DefaultPort;
    std::string name;
    bool quiet = false;
};

// Written to the error stream with exit code 2 for any bad argument.
extern const std::string_view UsageText;

// The arguments after the program name; nothing for an unknown option, a missing
// value, no arguments at all, or no valid role after the last argument.
std::optional<BotOptions> parse_options(std::span<const char* const> args);

}  // namespace vh::bot
