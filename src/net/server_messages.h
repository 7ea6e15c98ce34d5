#pragma once
// Welcome, Refusal and Log: the server's reliable messages, and the wire form of the rules.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/rules.h"
#include "game/world.h"
#include "net/byte_io.h"
#include "net/protocol.h"

namespace vh::net {

// Body of Welcome: admits a client and hands it the game's settings.
struct Welcome {
    Role role = Role::hero;
    std::int32_t hero_id = 0;  // 0 for the ruler
    std::uint64_t token = 0;   // sent back in the next Hello to get the same slot
    Rules rules{};
};

// Body of Log: consecutive chronicle lines starting at index `first`.
struct LogMessage {
    std::uint32_t first = 0;
    std::vector<LogEntry> entries;
};

void write_rules(ByteWriter& w, const Rules& rules);

std::vector<std::uint8_t> encode_welcome(MsgId id, const Welcome& m);
std::vector<std::uint8_t> encode_refusal(const std::string& reason);
std::vector<std::uint8_t> encode_log(const LogMessage& m);

// Body readers for a reader placed after the id byte; a value only for a whole body.
std::optional<Welcome> decode_welcome(ByteReader& r);
std::optional<std::string> decode_refusal(ByteReader& r);
std::optional<LogMessage> decode_log(ByteReader& r);

}  // namespace vh::net
