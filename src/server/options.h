#pragma once
// Command line of the dedicated server.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "net/server_options.h"

namespace vh::server {

struct ProgramOptions {
    net::ServerOptions server{};
    int32_t max_minutes = 0;  // concede once the tick reaches this times 1200; 0 or less: never
    bool exit_when_over = false;
};

// Written to the error stream with exit code 2 for any bad argument.
extern const std::string_view UsageText;

// The arguments after the program name; nothing at the first one that is not an option
// or at a value-taking option without its value. Numbers are never refused.
std::optional<ProgramOptions> parse_options(std::span<const char* const> args);

}  // namespace vh::server
