#pragma once
// The snapshot: the whole running game but its settings and chronicle, sent
// unreliably many times a second; each one replaces the last.
#include <cstdint>
#include <optional>
#include <vector>

#include "game/bounty.h"
#include "game/world.h"
#include "net/byte_io.h"

namespace vh::net {

struct Snapshot {
    std::int64_t tick = 0;
    Outcome outcome = Outcome::running;
    bool paused = false;  // the server is holding the game still
    Kingdom kingdom{};
    std::vector<Hero> heroes;
    std::vector<Site> sites;
    BountyBoard board{};
    std::int32_t objective = 0;
};

Snapshot build_snapshot(const World& world, bool paused);

void write_snapshot(ByteWriter& w, const Snapshot& s);
void write_hero(ByteWriter& w, const Hero& h);
void write_site(ByteWriter& w, const Site& s);
void write_bounties(ByteWriter& w, const std::vector<Bounty>& bounties);

// The whole message, id byte first.
std::vector<std::uint8_t> encode_snapshot(const Snapshot& s);
// For a reader placed after the id byte; a value only for a whole body.
std::optional<Snapshot> decode_snapshot(ByteReader& r);

}  // namespace vh::net
