#pragma once
// The bot's program: a blocking join, then the scripted ruler or hero until game over.

#include <cstdint>
#include <cstdio>
#include <string>

#include "bot/options.h"
#include "net/client.h"

namespace vh::bot {

// "ruler", "hero", or "?" for anything else.
const char* role_name(Role role);

// Connects and services the client until it is joined, fails, or the wait ends.
bool connect_and_wait(net::Client& client, const std::string& host, uint16_t port, Role role,
                      const std::string& name, int wait_ms);

// The connection is lost for good: not joined, no attempt under way and none left.
// An attempt still under way may yet succeed, even the last one.
bool gives_up(const net::Client& client);

// From now on SIGINT and SIGTERM make the bot leave the game on purpose at its next loop
// pass, so the server does not keep a ruler's seat waiting for it to come back.
void leave_on_signals();
// The signal that asked the bot to leave; 0 while none has.
int leave_signal();

// Plays one game; the exit code: 0 after the summary, 1 when joining fails or the
// connection is lost for good (or 1 after leaving on a signal).
int run_bot(const BotOptions& options, std::FILE* out, std::FILE* err);

}  // namespace vh::bot
