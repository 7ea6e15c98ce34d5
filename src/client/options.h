#pragma once
// The client's command line: one record with a default for every setting, its
// parser, and the lookups of the asset directories.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "game/world.h"
#include "net/protocol.h"

namespace vh::client {

// Options::role and PlaySession::role hold a vh::Role's number (1 ruler, 2 hero); 0 is none.
constexpr int32_t role_number(Role role) { return static_cast<int32_t>(role); }

// Where Options::mode has the game played.
enum Mode : int32_t { PlayHere = 0, ConnectToServer = 1, HostServer = 2 };

struct Options {
    int32_t role = 0;  // 0 none (the lobby opens), else a role_number
    int32_t mode = PlayHere;
    std::string host = "127.0.0.1";
    uint16_t port = vh::net::DefaultPort;
    std::string name = "Hero";
    uint64_t seed = 42;
    int32_t speed = 1;
    std::optional<bool> autopilot;  // empty: the session's own default
    int32_t skip_minutes = 0;
    int32_t frames = -1;  // negative: no limit
    std::optional<std::string> screenshot;
    bool validation = false;
    int32_t gpu = -1;
    std::filesystem::path model_dir;  // after start-up, the directory find_models_dir chose
};

extern const char* const UsageText;

// Applies the arguments to `options`; false after a usage error, whose text is
// already on the error stream.
bool parse_options(int argc, const char* const* argv, Options& options);

// The models directory: --model-dir, else assets/models beside the program, else
// the built-in assets directory's.
std::filesystem::path find_models_dir(const Options& options, const char* argv0);
// "fonts" beside the models directory, else the built-in assets directory's.
std::filesystem::path find_fonts_dir(const std::filesystem::path& models_dir);
// The assets directory fixed when the client was built.
std::filesystem::path builtin_assets_dir();

}  // namespace vh::client
