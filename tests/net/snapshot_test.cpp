/*
 * Checks the byte layout of a snapshot message in both directions. The sample builders fill one
 * small game with values that are easy to tell apart, and sample_bytes spells out the same game as
 * bytes, so the encoder is held to a hand-made packet and not merely to its own decoder. The
 * expect_same overloads then compare a decoded game with its source member by member, from the
 * snapshot down to its records. The remaining tests cover record sizes, odd values, a packet cut
 * short and the bounds on list counts. Changing a record's members means changing its builder, its
 * bytes, its comparison and the sizes here together.
 */
#include "net/snapshot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "net/server_messages.h"
#include "net/wire_bytes.h"
#include "net/wire_fields.h"

namespace vh::net {
namespace {

using Packet = std::vector<std::uint8_t>;
using test::Bytes;

using test::after_id;

// A small game with a distinct value in every field.
Kingdom sample_kingdom() {
    Kingdom k;
    k.id = 1;
    k.palace = {-2, 3};
    // Needs more than 32 bits, so a treasury written or read as a 32-bit value would lose its top
    // part and fail the comparison.
    k.treasury = (1ll << 35) + 4;
    k.escrow = 5;
    k.palace_hp = 6;
    k.palace_max_hp = 7;
    k.markets = 8;
    k.smithy_level = 9;
    k.walls = 10;
    k.guilds = 11;
    k.morale = 12;
    return k;
}

// Input, position and damage include negative numbers to show that signs survive the unsigned wire
// fields. Gold goes past 32 bits for the same reason as the treasury.
Hero sample_hero() {
    Hero h;
    h.id = 101;
    h.kingdom = 102;
    h.name = "Bree";
    h.traits = {103, 104, 105, 106};
    h.player = true;
    h.input = {-107, 108, true};
    h.pos = {109, -110};
    h.hp = 111;
    h.max_hp = 112;
    h.base_power = 113;
    h.gear = 114;
    h.gold = (1ll << 40) + 115;
    h.state = HeroState::carousing;
    h.bounty = 116;
    h.target = 117;
    h.state_since = 118;
    h.respawn_at = 119;
    h.busy_until = 120;
    h.destination = {121, 122};
    h.hunger = 123;
    h.fatigue = 124;
    h.boredom = 125;
    h.scraps = true;
    h.bounty_gold = 126;
    h.loot_gold = 127;
    h.kills = 128;
    h.deaths = 129;
    h.bounties = 130;
    h.damage = -131;
    return h;
}

Site sample_site() {
    Site s;
    s.id = 201;
    s.kind = SiteKind::group;
    s.name = "Cinder Hollow";
    s.pos = {202, 203};
    // Hit points below zero are sent as they are; the expected bytes hold the same 32 bits cast to
    // unsigned.
    s.hp = -204;
    s.max_hp = 205;
    s.attack = 206;
    s.level = 207;
    // The four flags from alive to area_attack alternate false and true, so two neighbours swapped
    // on the wire would be noticed.
    s.alive = false;  // a killed site still travels
    s.engaged = true;
    s.awake = false;
    s.area_attack = true;
    s.target = 208;
    s.loot = 209;
    s.home = {210, 211};
    s.waypoint = {212, 213};
    s.role = GroupRole::guard;
    s.discovered = true;
    s.next_growth = 214;
    s.next_spawn = 215;
    return s;
}

Bounty sample_bounty() {
    Bounty b;
    b.id = 301;
    b.kingdom = 302;
    b.kind = BountyKind::clear;
    b.target = 303;
    b.title = "Slay Wyrm";
    b.reward = 304;
    b.objective = true;
    b.status = BountyStatus::cancelled;
    b.posted = 305;
    // The damage needs 64 bits, and active is false so that a decoder which left a participant's
    // default in place would be caught.
    b.participants = {Participant{306, (1ll << 33) + 307, false}};  // left the bounty, damage kept
    return b;
}

Snapshot sample_snapshot() {
    Snapshot s;
    // Eight different bytes, so that a wrong byte order or a shortened tick cannot go unseen.
    s.tick = 0x0102030405060708ll;
    s.outcome = Outcome::victory;
    s.paused = true;
    s.kingdom = sample_kingdom();
    s.heroes = {sample_hero()};
    s.sites = {sample_site()};
    s.board.bounties = {sample_bounty()};
    s.board.next_id = 302;
    // The id of the sample site, so the objective points at a record that is in the snapshot.
    s.objective = 201;
    return s;
}

// The same game written out by hand from the layout tables.
Packet sample_bytes() {
    // Message id, tick, outcome and paused flag take 1 + 8 + 4 + 1 = 14 bytes, which puts the
    // paused flag at offset 13. Enums travel as 32-bit values and flags as single bytes.
    Bytes b;
    b.u8(0x42).u64(0x0102030405060708ull).u32(1).u8(1);
    // kingdom block
    b.u32(1).u32(static_cast<std::uint32_t>(-2)).u32(3).u64((1ull << 35) + 4).u64(5).u32(6).u32(7).u32(8).u32(9).u32(10)
        .u32(11).u32(12);
    // one hero
    b.u32(1);
    // A string is a 4-byte length followed by its characters, so "Bree" takes 8 bytes.
    b.u32(101).u32(102).str("Bree").u32(103).u32(104).u32(105).u32(106).u8(1);
    b.u32(static_cast<std::uint32_t>(-107)).u32(108).u8(1);
    b.u32(109).u32(static_cast<std::uint32_t>(-110)).u32(111).u32(112).u32(113).u32(114).u64((1ull << 40) + 115);
    b.u32(9).u32(116).u32(117).u64(118).u64(119).u64(120).u32(121).u32(122).u32(123).u32(124).u32(125).u8(1);
    // Damage is widened to 64 bits with its sign before the cast, so -131 must come back as -131
    // and not as a large positive number.
    b.u64(126).u64(127).u32(128).u32(129).u32(130).u64(static_cast<std::uint64_t>(-131));
    // one site
    b.u32(1);
    b.u32(201).u32(1).str("Cinder Hollow").u32(202).u32(203).u32(static_cast<std::uint32_t>(-204)).u32(205).u32(206)
        .u32(207);
    b.u8(0).u8(1).u8(0).u8(1).u32(208).u64(209).u32(210).u32(211).u32(212).u32(213).u32(2).u8(1).u64(214).u64(215);
    // one bounty with one participant
    b.u32(1);
    b.u32(301).u32(302).u32(1).u32(303).str("Slay Wyrm").u64(304).u8(1).u32(2).u64(305);
    // The participant count comes last in the bounty, followed by 13 bytes for each participant:
    // hero 4, damage 8, active 1.
    b.u32(1).u32(306).u64((1ull << 33) + 307).u8(0);
    // next id, objective
    b.u32(302).u32(201);
    return b;
}

void expect_same(const Kingdom& a, const Kingdom& b) {
    // Stops the build when Kingdom gains or loses a member, since a field missing from the list
    // below would otherwise go unchecked without a sign. A nested position such as palace counts
    // as one member.
    static_assert(FieldCount<Kingdom> == 11, "compare the new Kingdom member below, then count it here");
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.palace, b.palace);
    EXPECT_EQ(a.treasury, b.treasury);
    EXPECT_EQ(a.escrow, b.escrow);
    EXPECT_EQ(a.palace_hp, b.palace_hp);
    EXPECT_EQ(a.palace_max_hp, b.palace_max_hp);
    EXPECT_EQ(a.markets, b.markets);
    EXPECT_EQ(a.smithy_level, b.smithy_level);
    EXPECT_EQ(a.walls, b.walls);
    EXPECT_EQ(a.guilds, b.guilds);
    EXPECT_EQ(a.morale, b.morale);
}

void expect_same(const Hero& a, const Hero& b) {
    // Traits and HeroInput are counted too because their members are compared one by one below; a
    // new one there would not change the count of Hero.
    static_assert(FieldCount<Hero> == 29 && FieldCount<Traits> == 4 && FieldCount<HeroInput> == 3, "compare the new Hero member below, then count it here");
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.kingdom, b.kingdom);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.traits.greed, b.traits.greed);
    EXPECT_EQ(a.traits.nerve, b.traits.nerve);
    EXPECT_EQ(a.traits.pride, b.traits.pride);
    EXPECT_EQ(a.traits.roots, b.traits.roots);
    EXPECT_EQ(a.player, b.player);
    EXPECT_EQ(a.input.dx, b.input.dx);
    EXPECT_EQ(a.input.dy, b.input.dy);
    EXPECT_EQ(a.input.attack, b.input.attack);
    EXPECT_EQ(a.pos, b.pos);
    EXPECT_EQ(a.hp, b.hp);
    EXPECT_EQ(a.max_hp, b.max_hp);
    EXPECT_EQ(a.base_power, b.base_power);
    EXPECT_EQ(a.gear, b.gear);
    EXPECT_EQ(a.gold, b.gold);
    EXPECT_EQ(a.state, b.state);
    EXPECT_EQ(a.bounty, b.bounty);
    EXPECT_EQ(a.target, b.target);
    EXPECT_EQ(a.state_since, b.state_since);
    EXPECT_EQ(a.respawn_at, b.respawn_at);
    EXPECT_EQ(a.busy_until, b.busy_until);
    EXPECT_EQ(a.destination, b.destination);
    EXPECT_EQ(a.hunger, b.hunger);
    EXPECT_EQ(a.fatigue, b.fatigue);
    EXPECT_EQ(a.boredom, b.boredom);
    EXPECT_EQ(a.scraps, b.scraps);
    EXPECT_EQ(a.bounty_gold, b.bounty_gold);
    EXPECT_EQ(a.loot_gold, b.loot_gold);
    EXPECT_EQ(a.kills, b.kills);
    EXPECT_EQ(a.deaths, b.deaths);
    EXPECT_EQ(a.bounties, b.bounties);
    EXPECT_EQ(a.damage, b.damage);
}

void expect_same(const Site& a, const Site& b) {
    static_assert(FieldCount<Site> == 20, "compare the new Site member below, then count it here");
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.pos, b.pos);
    EXPECT_EQ(a.hp, b.hp);
    EXPECT_EQ(a.max_hp, b.max_hp);
    EXPECT_EQ(a.attack, b.attack);
    EXPECT_EQ(a.level, b.level);
    EXPECT_EQ(a.alive, b.alive);
    EXPECT_EQ(a.engaged, b.engaged);
    EXPECT_EQ(a.awake, b.awake);
    EXPECT_EQ(a.area_attack, b.area_attack);
    EXPECT_EQ(a.target, b.target);
    EXPECT_EQ(a.loot, b.loot);
    EXPECT_EQ(a.home, b.home);
    EXPECT_EQ(a.waypoint, b.waypoint);
    EXPECT_EQ(a.role, b.role);
    EXPECT_EQ(a.discovered, b.discovered);
    EXPECT_EQ(a.next_growth, b.next_growth);
    EXPECT_EQ(a.next_spawn, b.next_spawn);
}

void expect_same(const Bounty& a, const Bounty& b) {
    static_assert(FieldCount<Bounty> == 10 && FieldCount<Participant> == 3, "compare the new Bounty member below, then count it here");
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.kingdom, b.kingdom);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.target, b.target);
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.reward, b.reward);
    EXPECT_EQ(a.objective, b.objective);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.posted, b.posted);
    // ASSERT leaves this function when the sizes differ, so the loop never indexes past the
    // shorter list. It does not stop the calling test, which goes on to its next check.
    ASSERT_EQ(a.participants.size(), b.participants.size());
    for (std::size_t i = 0; i < a.participants.size(); ++i) {
        EXPECT_EQ(a.participants[i].hero, b.participants[i].hero);
        EXPECT_EQ(a.participants[i].damage, b.participants[i].damage);
        EXPECT_EQ(a.participants[i].active, b.participants[i].active);
    }
}

void expect_same(const Snapshot& a, const Snapshot& b) {
    // The board has no overload of its own, so its two members are counted and compared here.
    static_assert(FieldCount<Snapshot> == 8 && FieldCount<BountyBoard> == 2, "compare the new Snapshot member below, then count it here");
    EXPECT_EQ(a.tick, b.tick);
    EXPECT_EQ(a.outcome, b.outcome);
    EXPECT_EQ(a.paused, b.paused);
    expect_same(a.kingdom, b.kingdom);
    ASSERT_EQ(a.heroes.size(), b.heroes.size());
    for (std::size_t i = 0; i < a.heroes.size(); ++i) expect_same(a.heroes[i], b.heroes[i]);
    ASSERT_EQ(a.sites.size(), b.sites.size());
    for (std::size_t i = 0; i < a.sites.size(); ++i) expect_same(a.sites[i], b.sites[i]);
    ASSERT_EQ(a.board.bounties.size(), b.board.bounties.size());
    for (std::size_t i = 0; i < a.board.bounties.size(); ++i) expect_same(a.board.bounties[i], b.board.bounties[i]);
    EXPECT_EQ(a.board.next_id, b.board.next_id);
    EXPECT_EQ(a.objective, b.objective);
}

TEST(Snapshot, EmptyWorldIsNinetyBytes) {
    // A default world is not all zeros: the smithy level is 1, morale is 50 and the board's next
    // id is 1. Changing one of these defaults changes the expected bytes.
    const Packet p = encode_snapshot(build_snapshot(World{}, false));
    const Packet expected =
        Bytes().u8(0x42).u64(0).u32(0).u8(0)
            .u32(0).u32(0).u32(0).u64(0).u64(0).u32(0).u32(0).u32(0).u32(1).u32(0).u32(0).u32(50)
            .u32(0).u32(0).u32(0).u32(1).u32(0);
    EXPECT_EQ(p, expected);
    // 14 bytes of header, 56 of kingdom, three empty list counts at 4 each, then next id and
    // objective at 4 each: 14 + 56 + 12 + 8 = 90.
    EXPECT_EQ(p.size(), 90u);
}

TEST(Snapshot, SmallGameBytesMatchTheLayout) {
    const Packet expected = sample_bytes();
    // Tests the hand-written bytes first, so a field left out there is not mistaken for an encoder
    // error. The parts are the empty snapshot, the hero, the site, the bounty and its participant.
    EXPECT_EQ(expected.size(), 90u + 167u + 102u + 54u + 13u);
    EXPECT_EQ(encode_snapshot(sample_snapshot()), expected);

    // decode_snapshot expects a reader that already stands past the message id.
    ByteReader r = after_id(expected);
    const auto back = decode_snapshot(r);
    ASSERT_TRUE(back);
    expect_same(*back, sample_snapshot());
    // Grown records start with defaults, but the wire values win.
    EXPECT_FALSE(back->sites[0].alive);
    EXPECT_FALSE(back->board.bounties[0].participants[0].active);
}

TEST(Snapshot, RecordSizesGrowWithNamesAndParticipants) {
    struct Case {
        const char* what;
        Snapshot snapshot;
        std::size_t size;
    };
    Snapshot hero4, site13, bounty9, bounty9p3;
    hero4.heroes.push_back(Hero{});
    hero4.heroes[0].name = "Abcd";
    site13.sites.push_back(Site{});
    site13.sites[0].name = "Thirteen byte";
    bounty9.board.bounties.push_back(Bounty{});
    bounty9.board.bounties[0].title = "Nine byte";
    // Copied after the title is set, so the two cases differ by the participants alone: 3 * 13 =
    // 39 bytes more.
    bounty9p3 = bounty9;
    bounty9p3.board.bounties[0].participants.resize(3);
    const Case cases[] = {
        {"hero with a 4-byte name", hero4, 90 + 167},
        {"site with a 13-byte name", site13, 90 + 102},
        {"bounty with a 9-byte title", bounty9, 90 + 54},
        {"and three participants", bounty9p3, 90 + 54 + 3 * 13},
    };
    for (const Case& c : cases) EXPECT_EQ(encode_snapshot(c.snapshot).size(), c.size) << c.what;
}

TEST(Snapshot, BuildCopiesTheWorldButItsRulesAndChronicle) {
    World world;
    // Snapshot has no member for rules or log entries, so this value and the log entry below have
    // nowhere to go in the message.
    world.rules.start_gold = 1;
    world.tick = 4321;
    world.outcome = Outcome::defeat;
    world.kingdom = sample_kingdom();
    // A default hero after a full one shows that no value of the first record carries over into
    // the second.
    world.heroes = {sample_hero(), Hero{}};
    world.sites = {sample_site()};
    world.board.bounties = {sample_bounty()};
    world.board.next_id = 302;
    world.log.push_back(LogEntry{1, "not sent"});
    world.objective = 201;

    const Snapshot s = build_snapshot(world, true);
    EXPECT_TRUE(s.paused);
    EXPECT_FALSE(build_snapshot(world, false).paused);

    const Packet p = encode_snapshot(s);
    ByteReader r = after_id(p);
    const auto back = decode_snapshot(r);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->tick, 4321);
    EXPECT_EQ(back->outcome, Outcome::defeat);
    EXPECT_EQ(back->objective, 201);
    EXPECT_EQ(back->board.next_id, 302);
    expect_same(back->kingdom, world.kingdom);
    ASSERT_EQ(back->heroes.size(), 2u);
    expect_same(back->heroes[0], world.heroes[0]);
    expect_same(back->heroes[1], Hero{});
    ASSERT_EQ(back->sites.size(), 1u);
    expect_same(back->sites[0], world.sites[0]);
    ASSERT_EQ(back->board.bounties.size(), 1u);
    expect_same(back->board.bounties[0], world.board.bounties[0]);
}

TEST(Snapshot, PausedByteOfFiveIsTrue) {
    Packet p = encode_snapshot(Snapshot{});
    // Overwrites the paused flag, which follows the id (1 byte), tick (8) and outcome (4). A flag
    // byte other than 0 or 1 must still decode as true.
    p[13] = 5;
    ByteReader r = after_id(p);
    const auto s = decode_snapshot(r);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->paused);
}

TEST(Snapshot, OutOfRangeValuesPassThroughUnchanged) {
    Snapshot s;
    // The decoder does not check enum ranges or clamp numbers, so code that uses a decoded
    // snapshot has to cope with values outside the named ones.
    s.outcome = static_cast<Outcome>(7);
    s.heroes.push_back(Hero{});
    s.heroes[0].state = static_cast<HeroState>(99);
    s.heroes[0].hp = -50;
    const Packet p = encode_snapshot(s);
    ByteReader r = after_id(p);
    const auto back = decode_snapshot(r);
    ASSERT_TRUE(back);
    EXPECT_EQ(static_cast<int>(back->outcome), 7);
    EXPECT_EQ(static_cast<int>(back->heroes[0].state), 99);
    EXPECT_EQ(back->heroes[0].hp, -50);
}

TEST(Snapshot, CutAfterTheSecondOfThreeHeroesIsRejectedWhole) {
    Snapshot s;
    s.heroes.resize(3);
    for (int i = 0; i < 3; ++i) s.heroes[i].id = i + 1;
    const Packet full = encode_snapshot(s);
    // A hero with an empty name: 159 bytes of fixed fields and the 4-byte length of the name.
    const std::size_t hero_block = 163;
    // 74 is the offset just past the hero count: 14 + 56 + 4. The cut packet still announces three
    // heroes, which need 489 bytes, but holds 326 bytes after the count.
    const Packet cut(full.begin(), full.begin() + 74 + 2 * hero_block);

    // Stands for the last good state a receiver holds. It is replaced only if decoding yields a
    // value, so a partly filled snapshot handed back would show up in the comparison at the end.
    std::optional<Snapshot> mirror = sample_snapshot();
    ByteReader r = after_id(cut);
    if (auto got = decode_snapshot(r)) mirror = got;
    EXPECT_FALSE(r.complete());
    ASSERT_TRUE(mirror);
    expect_same(*mirror, sample_snapshot());
}

TEST(Snapshot, ListBoundsUseTheSmallestWireSizeOfEachRecord) {
    // The smallest size is that of a record whose strings and lists are empty, each still costing
    // its 4-byte length or count. A bounty has both, a title and a participant list, within its 45
    // bytes.
    EXPECT_EQ(min_wire_size<Hero>(), 163u);
    EXPECT_EQ(min_wire_size<Site>(), 89u);
    EXPECT_EQ(min_wire_size<Bounty>(), 45u);
    EXPECT_EQ(min_wire_size<Participant>(), 13u);
    EXPECT_EQ(min_wire_size<LogEntry>(), 12u);
    EXPECT_EQ(min_wire_size<Kingdom>(), 56u);
    EXPECT_EQ(min_wire_size<Rules>(), 409u);
}

TEST(Snapshot, TightestValidListsAreStillTaken) {
    // Records as small as they get, and little after them: a bound that is
    // too strict would turn these down.
    Snapshot heroes;
    // 40 heroes take 40 * 163 = 6520 bytes, with just 16 bytes after them: two empty list counts,
    // next id and objective. An estimate per hero even one byte too high would ask for 40 bytes
    // more than its true need and refuse the list.
    heroes.heroes.resize(40);
    Snapshot sites;
    sites.sites.resize(70);
    Snapshot bounties;
    bounties.board.bounties.resize(60);
    Snapshot participants;
    participants.board.bounties.resize(1);
    // A list inside a record: 30 * 13 = 390 bytes, with the 8 bytes of next id and objective
    // behind them.
    participants.board.bounties[0].participants.resize(30);
    for (const Snapshot* s : {&heroes, &sites, &bounties, &participants}) {
        const Packet p = encode_snapshot(*s);
        ByteReader r = after_id(p);
        const auto back = decode_snapshot(r);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->heroes.size(), s->heroes.size());
        EXPECT_EQ(back->sites.size(), s->sites.size());
        ASSERT_EQ(back->board.bounties.size(), s->board.bounties.size());
        // Two of the four snapshots have no bounties, and the first element may be read only where
        // there is one.
        if (!s->board.bounties.empty()) {
            EXPECT_EQ(back->board.bounties[0].participants.size(), s->board.bounties[0].participants.size());
        }
    }

    LogMessage log;
    // Default entries have empty text, so each takes the 12 bytes that min_wire_size gives for
    // LogEntry.
    log.entries.resize(100);
    const Packet p = encode_log(log);
    ByteReader r = after_id(p);
    const auto back = decode_log(r);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->entries.size(), 100u);
}

}  // namespace
}  // namespace vh::net
