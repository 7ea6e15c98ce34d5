/*
 * Copies the running world into a Snapshot and moves snapshots, or single parts of them, to and
 * from bytes. The sender calls build_snapshot, then encode_snapshot; the receiver gets an
 * equivalent struct from decode_snapshot. No state is kept between calls.
 */
#include "net/snapshot.h"

#include "net/wire_fields.h"

namespace vh::net {

// World and Snapshot are matched by hand here and in apply_snapshot (client.cpp).
static_assert(FieldCount<World> == 9 && FieldCount<Snapshot> == 8,
              "a World or Snapshot member was added: say whether snapshots carry it, then count it here");

// Seven of World's nine members are copied, and paused, the eighth Snapshot member, comes from the
// caller. A member forgotten here still compiles and goes out with its default value.
Snapshot build_snapshot(const World& world, bool paused) {
    Snapshot s;
    s.tick = world.tick;
    s.outcome = world.outcome;
    s.paused = paused;
    s.kingdom = world.kingdom;
    s.heroes = world.heroes;
    s.sites = world.sites;
    s.board = world.board;
    s.objective = world.objective;
    return s;
}

void write_snapshot(ByteWriter& w, const Snapshot& s) { WireWriter{w}(s); }
void write_hero(ByteWriter& w, const Hero& h) { WireWriter{w}(h); }
void write_site(ByteWriter& w, const Site& s) { WireWriter{w}(s); }
void write_bounties(ByteWriter& w, const std::vector<Bounty>& bounties) { WireWriter{w}(bounties); }

void ByteReader::read_snapshot(Snapshot& s) { WireReader{*this}(s); }
void ByteReader::read_kingdom(Kingdom& k) { WireReader{*this}(k); }
void ByteReader::read_traits(Traits& t) { WireReader{*this}(t); }
void ByteReader::read_hero(Hero& h) { WireReader{*this}(h); }
void ByteReader::read_site(Site& s) { WireReader{*this}(s); }
void ByteReader::read_bounty_board(BountyBoard& b) { WireReader{*this}(b); }
void ByteReader::read_bounties(std::vector<Bounty>& list) { WireReader{*this}(list); }
void ByteReader::read_bounty(Bounty& b) { WireReader{*this}(b); }
void ByteReader::read_participant(Participant& p) { WireReader{*this}(p); }

std::vector<std::uint8_t> encode_snapshot(const Snapshot& s) { return encode_message(MsgId::Snapshot, s); }

// Decodes into a fresh Snapshot, so a message cut short cannot half overwrite one the caller
// already holds.
std::optional<Snapshot> decode_snapshot(ByteReader& r) { return decode_body(r, Snapshot{}); }

}  // namespace vh::net
