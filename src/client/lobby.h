#pragma once
// The start screen: a name, a seed for a game here, a server and port for a game
// together, five buttons that start a session, and the last failure.

#include <cstdint>
#include <string>

#include "client/options.h"
#include "client/play_session.h"

namespace vh::client {

struct LobbyForm {
    char name[32] = {};
    char host[64] = {};
    int32_t port = 0;  // kept within 1..65535
    int32_t seed = 0;
    std::string error;
};

// The form as the options fill it at start: name and host cut to fit, the low
// 32 bits of the seed.
LobbyForm lobby_form(const Options& options);

// Once per frame while no session runs, inside a Dear ImGui frame. The session
// that a button started, or an empty one.
PlaySession draw_lobby(LobbyForm& form, const Options& options);

// A failure text as the lobby shows it: advice to change the --port option
// becomes advice to change the Port field, where a lobby player changes it.
std::string lobby_wording(const std::string& error);

// The lobby's seed as the factories take it: sign-extended to 64 bits.
inline uint64_t lobby_seed(int32_t seed) { return static_cast<uint64_t>(static_cast<int64_t>(seed)); }

}  // namespace vh::client
