/*
 * Turns the command line into an Options record and finds the asset directories. parse_options
 * walks the arguments once from left to right and writes over the defaults, so a later option
 * beats an earlier one; the role of a host is settled after the walk. The number helpers accept
 * whatever text they get, so parsing fails only on an unknown argument, a missing value or a hero
 * who hosts. The directory lookups test a neighbouring folder first and fall back to the built-in
 * path without testing it.
 */
#include "client/options.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

#ifndef VH_BUILTIN_ASSETS_DIR
// A build that defines no directory gets a relative one, resolved against the working directory.
#define VH_BUILTIN_ASSETS_DIR "assets"
#endif

namespace vh::client {

const char* const UsageText =
    "usage: varnholt [--ruler | --hero] [--connect HOST[:PORT] | --host] [--port N] [--name NAME]\n"
    "                [--seed N] [--speed X] [--autopilot | --no-autopilot] [--skip-minutes M]\n"
    "                [--frames N] [--screenshot file.ppm] [--validation | --no-validation]\n"
    "                [--gpu N] [--model-dir DIR]\n";

namespace {

// strtol-style conversions: never refused; text without digits gives 0. A long
// may be 64 bits here, so the signed result is held to the 32-bit range the way
// a 32-bit strtol would saturate.
int32_t to_int32(const std::string& text) {
    // Text beyond 64 bits saturates here first, and the checks below then narrow it: "3000000000"
    // gives 2147483647.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// An unsigned 32-bit strtoul: a minus sign negates modulo 2^32 ("-2" is
// 4294967294), and only a magnitude beyond 32 bits saturates.
uint32_t to_uint32(const std::string& text) {
    const char* p = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    // The sign is taken off by hand because strtoull would negate in its own wider type, and "-2"
    // would then look too large and saturate.
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    // strtoull would skip more spaces and accept a second sign, so a digit must come next: "--5"
    // gives 0.
    if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
    // strtoull sets errno on overflow but does not reset it on success; an old ERANGE would pass
    // for an overflow.
    errno = 0;
    const unsigned long long magnitude = std::strtoull(p, nullptr, 10);
    if (errno == ERANGE || magnitude > UINT32_MAX) return UINT32_MAX;
    const auto v = static_cast<uint32_t>(magnitude);
    return negative ? 0u - v : v;
}

// Keeps the low 16 bits, so "70000" becomes 4464, while a number beyond 32 bits saturates first
// and becomes 65535.
uint16_t to_port(const std::string& text) { return static_cast<uint16_t>(to_uint32(text) & 0xFFFFu); }

uint64_t to_uint64(const std::string& text) {
    // A minus sign negates modulo 2^64, so "-1" is the largest seed; a magnitude too large
    // saturates to that same value.
    return static_cast<uint64_t>(std::strtoull(text.c_str(), nullptr, 10));
}

bool existing_directory(const std::filesystem::path& path) {
    std::error_code ec;
    // With an error code passed in, a path that cannot be examined counts as absent instead of
    // throwing.
    return std::filesystem::is_directory(path, ec);
}

}  // namespace

// After a failure the record keeps whatever the earlier arguments had already set.
bool parse_options(int argc, const char* const* argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Options with a value take the next argument, whatever it looks like.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            // Moves the loop's own index, so the value is not read again as an option.
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--ruler") {
            options.role = role_number(Role::ruler);
        } else if (arg == "--hero") {
            options.role = role_number(Role::hero);
        } else if (arg == "--host") {
            options.mode = HostServer;
        } else if (arg == "--autopilot") {
            options.autopilot = true;
        } else if (arg == "--no-autopilot") {
            options.autopilot = false;
        } else if (arg == "--validation") {
            options.validation = true;
        } else if (arg == "--no-validation") {
            options.validation = false;
        } else if (arg == "--connect" || arg == "--port" || arg == "--name" || arg == "--seed" ||
                   arg == "--speed" || arg == "--skip-minutes" || arg == "--frames" ||
                   arg == "--screenshot" || arg == "--gpu" || arg == "--model-dir") {
            if (!value(v)) {
                std::fputs(UsageText, stderr);
                return false;
            }
            if (arg == "--connect") {
                options.mode = ConnectToServer;
                // The last colon splits, so a host part may hold colons of its own.
                const size_t colon = v.rfind(':');
                // Without a colon the port keeps its default or what an earlier --port set; with
                // one, "box:9000" sets both, and a later --port still wins.
                if (colon == std::string::npos) {
                    options.host = v;
                } else {
                    options.host = v.substr(0, colon);
                    options.port = to_port(v.substr(colon + 1));
                }
            } else if (arg == "--port") {
                options.port = to_port(v);
            } else if (arg == "--name") {
                options.name = v;
            } else if (arg == "--seed") {
                options.seed = to_uint64(v);
            } else if (arg == "--speed") {
                options.speed = to_int32(v);
            } else if (arg == "--skip-minutes") {
                options.skip_minutes = to_int32(v);
            } else if (arg == "--frames") {
                options.frames = to_int32(v);
            } else if (arg == "--screenshot") {
                options.screenshot = v;
            } else if (arg == "--gpu") {
                options.gpu = to_int32(v);
            } else {
                options.model_dir = std::filesystem::path(v);
            }
        } else {
            std::fputs(UsageText, stderr);
            return false;
        }
    }
    // Checked after the loop, so --host and --hero clash in either order, and a --connect after
    // --host lifts the clash by changing the mode.
    if (options.mode == HostServer) {
        if (options.role == role_number(Role::hero)) {
            std::fputs("--host makes this client the ruler; use --ruler (or no role) with it.\n", stderr);
            return false;
        }
        // Fills in the role when none was given, since 0 would mean the lobby.
        options.role = role_number(Role::ruler);
    }
    return true;
}

std::filesystem::path builtin_assets_dir() { return std::filesystem::path(VH_BUILTIN_ASSETS_DIR); }

std::filesystem::path find_models_dir(const Options& options, const char* argv0) {
    // An explicit directory is returned as given, even if it does not exist.
    if (!options.model_dir.empty()) return options.model_dir;
    std::filesystem::path program = argv0 ? std::filesystem::path(argv0) : std::filesystem::path();
    if (!program.empty()) {
        std::error_code ec;
        // Made absolute so that the result does not depend on later changes of the working
        // directory: "bin/varnholt" started in /srv looks in /srv/bin/assets/models. If this
        // fails, the path stays as typed.
        std::filesystem::path absolute = std::filesystem::absolute(program, ec);
        if (!ec) program = absolute;
    }
    const std::filesystem::path beside = program.parent_path() / "assets" / "models";
    if (existing_directory(beside)) return beside;
    return builtin_assets_dir() / "models";
}

std::filesystem::path find_fonts_dir(const std::filesystem::path& models_dir) {
    // Lexically, so that "models/", "models/." and "models" name the same folder.
    const std::filesystem::path beside = (models_dir.lexically_normal() / ".." / "fonts").lexically_normal();
    // "game/models" leads to "game/fonts". The step up works on the text alone, so a linked models
    // folder is judged by where the link stands, not by its target.
    if (existing_directory(beside)) return beside;
    return builtin_assets_dir() / "fonts";
}

}  // namespace vh::client
