#pragma once
// The nine messages a client sends: their records, writers and readers.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/bounty.h"
#include "game/world.h"
#include "net/byte_io.h"
#include "net/protocol.h"

namespace vh::net {

// Body of Hello: join, or rejoin with the token of an earlier Welcome.
struct Hello {
    std::int32_t version = ProtocolVersion;
    Role role = Role::hero;
    std::string name;
    std::uint64_t token = 0;  // 0: no rejoin
};

// Body of PostBounty.
struct PostBounty {
    BountyKind kind = BountyKind::slay;
    std::int32_t target = 0;
    std::int64_t reward = 0;
    bool objective = false;
};

void write_hello(ByteWriter& w, const Hello& m);

// Whole messages, id byte first.
std::vector<std::uint8_t> encode_hello(const Hello& m);
std::vector<std::uint8_t> encode_input(const HeroInput& input);
std::vector<std::uint8_t> encode_post_bounty(MsgId id, const PostBounty& m);
// SignOn, Build and CancelBounty carry one 32-bit argument.
std::vector<std::uint8_t> encode_argument(MsgId id, std::int32_t argument);
// LeaveBounty, BuyGear and Concede are the id byte alone.
std::vector<std::uint8_t> encode_bare(MsgId id);

// Body readers for a reader placed after the id byte; each gives a value only
// when the body was read whole and nothing is left over.
std::optional<Hello> decode_hello(ByteReader& r);
std::optional<HeroInput> decode_input(ByteReader& r);
std::optional<PostBounty> decode_post_bounty(ByteReader& r);
std::optional<std::int32_t> decode_argument(ByteReader& r);
bool decode_bare(ByteReader& r);

}  // namespace vh::net
