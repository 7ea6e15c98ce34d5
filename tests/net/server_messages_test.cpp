/*
 * Pins down the bytes of the Welcome, Refusal and Log messages and checks that they read back as
 * they were written. A table gives each setting's offset, width, default and accessors, so the
 * Welcome tests loop over the settings instead of naming them. The tests encode a message, compare
 * its size and bytes, then step past the id byte and decode the rest, also with lengths, counts
 * and sizes that do not fit. The last tests tie the computed message sizes to the encoded lengths
 * and to the server's packet limit.
 */
#include "net/server_messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "net/client_messages.h"
#include "net/server.h"
#include "net/wire_bytes.h"
#include "net/wire_fields.h"

namespace vh::net {
namespace {

using Packet = std::vector<std::uint8_t>;
using test::Bytes;
using test::le_at;

using test::after_id;

// One row per setting: its offset in the settings block, its width on the wire and its default.
struct RuleRow {
    // The field's own spelling, produced by the macro and printed when a check on the row fails.
    const char* name;
    // Counted from the start of the settings block, not of the packet: offset 152 is packet byte
    // 169.
    std::size_t offset;
    // 8, 4 or 1 bytes; it decides both how a field is read back and which test value it gets.
    int width;
    // Signed, because a default can be negative, such as -4 for morale_per_death.
    std::int64_t fallback;
    // Takes 64 bits for all fields and narrows to the field's own type, so the value must fit that
    // type.
    void (*set)(Rules&, std::int64_t);
    std::int64_t (*get)(const Rules&);
};

// Names the field once and derives the label, setter and getter from it, so the three cannot drift
// apart. The lambdas capture nothing, which lets them convert to plain function pointers.
#define RULE(field, off, w, def)                                                                          \
    RuleRow {                                                                                             \
        #field, off, w, def, [](Rules& r, std::int64_t v) { r.field = static_cast<decltype(r.field)>(v); }, \
            [](const Rules& r) { return static_cast<std::int64_t>(r.field); }                             \
    }

// Rows follow the wire without gaps, so offset plus width gives the next offset: start_gold at 0
// with 8 bytes puts palace_hp at 8. The block ends at 405 + 4 = 409. A setting inserted in the
// middle moves the offsets after it and changes the sizes and the row count checked below.
const RuleRow RuleRows[] = {
    RULE(start_gold, 0, 8, 300),
    RULE(palace_hp, 8, 4, 2000),
    RULE(start_heroes, 12, 4, 4),
    RULE(start_morale, 16, 4, 60),
    RULE(base_income, 20, 8, 1),
    RULE(market_income, 28, 8, 1),
    RULE(market_cost, 36, 8, 150),
    RULE(max_markets, 44, 4, 4),
    RULE(smithy_cost, 48, 8, 200),
    RULE(max_smithy_level, 56, 4, 4),
    RULE(walls_cost, 60, 8, 150),
    RULE(walls_hp, 68, 4, 500),
    RULE(max_walls, 72, 4, 4),
    RULE(guild_cost, 76, 8, 250),
    RULE(guild_heroes, 84, 4, 2),
    RULE(max_guilds, 88, 4, 3),
    RULE(hero_hp, 92, 4, 100),
    RULE(hero_power, 96, 4, 8),
    RULE(gear_hp, 100, 4, 25),
    RULE(gear_power, 104, 4, 4),
    RULE(gear_per_smithy, 108, 4, 2),
    RULE(gear_price, 112, 8, 80),
    RULE(hero_speed, 120, 4, 150),
    RULE(reach, 124, 4, 1500),
    RULE(town_radius, 128, 4, 24000),
    RULE(heal_per_second, 132, 4, 6),
    RULE(respawn_seconds, 136, 4, 30),
    RULE(death_loss_pct, 140, 4, 25),
    RULE(party_wait_seconds, 144, 4, 120),
    RULE(start_lairs, 148, 4, 4),
    RULE(hidden_lairs, 152, 1, 1),
    RULE(start_visible_tiles, 153, 4, 45),
    RULE(lair_min_tiles, 157, 4, 35),
    RULE(lair_max_tiles, 161, 4, 70),
    RULE(start_lair_level, 165, 4, 3),
    RULE(lair_max_level, 169, 4, 6),
    RULE(lair_growth_seconds, 173, 4, 300),
    RULE(lair_hp_per_level, 177, 4, 200),
    RULE(spawn_seconds, 181, 4, 120),
    RULE(spawn_jitter_seconds, 185, 4, 45),
    RULE(spawn_step_seconds, 189, 4, 12),
    RULE(prowler_pct, 193, 4, 30),
    RULE(raid_min_guards, 197, 4, 3),
    RULE(raid_pct_per_guard, 201, 4, 12),
    RULE(guard_wander_tiles, 205, 4, 4),
    RULE(guard_leash_tiles, 209, 4, 14),
    RULE(new_lair_seconds, 213, 4, 360),
    RULE(max_lairs, 217, 4, 8),
    RULE(aggro_radius, 221, 4, 6000),
    RULE(lair_reach, 225, 4, 3000),
    RULE(beast_reach, 229, 4, 5000),
    RULE(chase_radius, 233, 4, 10000),
    RULE(group_hp, 237, 4, 60),
    RULE(group_attack, 241, 4, 5),
    RULE(group_speed, 245, 4, 100),
    RULE(max_prowlers, 249, 4, 2),
    RULE(prowler_roam_tiles, 253, 4, 30),
    RULE(guard_speed_pct, 257, 4, 50),
    RULE(beast_distance_tiles, 261, 4, 110),
    RULE(beast_hp, 265, 4, 3500),
    RULE(beast_attack, 269, 4, 12),
    RULE(beast_growth_seconds, 273, 4, 600),
    RULE(beast_growth_pct, 277, 4, 5),
    RULE(beast_regen_pct, 281, 4, 2),
    RULE(beast_siege_factor, 285, 4, 5),
    RULE(beast_wake_seconds, 289, 4, 9000),
    RULE(beast_speed, 293, 4, 50),
    RULE(lair_loot_per_level, 297, 8, 40),
    RULE(group_loot, 305, 8, 12),
    RULE(beast_loot, 313, 8, 1500),
    RULE(raid_theft_pct, 321, 4, 50),
    RULE(hunger_seconds, 325, 4, 9),
    RULE(fatigue_seconds, 329, 4, 14),
    RULE(boredom_seconds, 333, 4, 8),
    RULE(need_threshold, 337, 4, 70),
    RULE(weary_threshold, 341, 4, 90),
    RULE(meal_cost, 345, 8, 10),
    RULE(meal_seconds, 353, 4, 8),
    RULE(sleep_cost, 357, 8, 15),
    RULE(sleep_seconds, 365, 4, 60),
    RULE(carouse_cost, 369, 8, 15),
    RULE(carouse_seconds, 377, 4, 25),
    RULE(discovery_radius, 381, 4, 14000),
    RULE(explore_min_tiles, 385, 4, 20),
    RULE(explore_max_tiles, 389, 4, 100),
    RULE(hunt_tiles, 393, 4, 80),
    RULE(cancel_pay_pct, 397, 4, 25),
    RULE(morale_per_death, 401, 4, -4),
    RULE(morale_per_bounty, 405, 4, 2),
};

// 1 + 4 + 4 + 8 = 17.
constexpr std::size_t RulesAt = 17;  // the settings block follows id, role, hero id and token

// Sign-extends a field read back from its bytes.
std::int64_t field_at(const Packet& p, const RuleRow& row) {
    const std::uint64_t raw = le_at(p, RulesAt + row.offset, row.width);
    // The bytes FC FF FF FF read as 4294967292; passing through 32 signed bits turns that into -4.
    // An 8-byte field already fills the type, and the 1-byte flag has no sign.
    if (row.width == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(raw));
    return static_cast<std::int64_t>(raw);
}

TEST(Welcome, DefaultSettingsSitAtTheirOffsets) {
    Welcome w;
    w.role = Role::ruler;
    const Packet p = encode_welcome(MsgId::Welcome, w);
    ASSERT_EQ(p.size(), 426u);
    EXPECT_EQ(p[0], 0x40);
    EXPECT_EQ(le_at(p, 1, 4), 1u);  // ruler
    EXPECT_EQ(le_at(p, 5, 4), 0u);  // the ruler has no hero
    EXPECT_EQ(le_at(p, 9, 8), 0u);

    // The four fixed points named for the default settings.
    EXPECT_EQ(Packet(p.begin() + 17, p.begin() + 25), (Packet{0x2C, 0x01, 0, 0, 0, 0, 0, 0}));
    // 0x07D0 is 2000, the palace_hp default, at 17 + 8 = 25.
    EXPECT_EQ(Packet(p.begin() + 25, p.begin() + 29), (Packet{0xD0, 0x07, 0, 0}));
    // hidden_lairs, at 17 + 152.
    EXPECT_EQ(p[169], 0x01);
    // morale_per_death, -4 in two's complement, at 17 + 401 = 418.
    EXPECT_EQ(Packet(p.begin() + 418, p.begin() + 422), (Packet{0xFC, 0xFF, 0xFF, 0xFF}));

    // Guards the loop below, which would pass over a row missing from the table without a sign.
    ASSERT_EQ(std::size(RuleRows), 89u);
    for (const RuleRow& row : RuleRows) EXPECT_EQ(field_at(p, row), row.fallback) << row.name;
}

TEST(Welcome, EverySettingTravelsInItsOwnPlace) {
    // Distinct values, wider than 32 bits for the 64-bit fields, so a swapped or
    // narrowed field shows.
    Welcome w;
    w.role = Role::hero;
    w.hero_id = 0x0A0B0C0D;
    w.token = 0x8877665544332211ull;
    std::int64_t n = 0;
    for (const RuleRow& row : RuleRows) {
        ++n;
        // An 8-byte field in row n gets n in its low half and again from bit 36 up, so losing
        // either half shows. A 4-byte field gets a negative value, -2000 in row 2, and the flag
        // gets 0, the opposite of its default.
        const std::int64_t v = row.width == 8 ? (n << 36) + n : row.width == 4 ? -1000 * n : 0;
        row.set(w.rules, v);
    }
    const Packet p = encode_welcome(MsgId::Welcome, w);
    ASSERT_EQ(p.size(), 426u);
    EXPECT_EQ(le_at(p, 1, 4), 2u);
    EXPECT_EQ(le_at(p, 5, 4), 0x0A0B0C0Du);
    EXPECT_EQ(le_at(p, 9, 8), 0x8877665544332211ull);
    // Compares with the value read from the struct, so the bytes are checked before the decoder is
    // trusted with the same values.
    for (const RuleRow& row : RuleRows) EXPECT_EQ(field_at(p, row), row.get(w.rules)) << row.name;

    ByteReader r = after_id(p);
    const auto back = decode_welcome(r);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->role, Role::hero);
    EXPECT_EQ(back->hero_id, 0x0A0B0C0D);
    EXPECT_EQ(back->token, 0x8877665544332211ull);
    for (const RuleRow& row : RuleRows) EXPECT_EQ(row.get(back->rules), row.get(w.rules)) << row.name;
}

TEST(Welcome, OddFlagAndRoleBytesReadAsTheirMeaning) {
    Packet p = encode_welcome(MsgId::Welcome, Welcome{});
    // Any value but 0 should count as true, not just 1.
    p[RulesAt + 152] = 2;                // hidden_lairs
    // Bytes 01 01 make 257 in little-endian order, which is read by its low byte, 1, the ruler.
    p[1] = 0x01, p[2] = 0x01;              // role 257
    ByteReader r = after_id(p);
    const auto w = decode_welcome(r);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->rules.hidden_lairs);
    EXPECT_EQ(w->role, Role::ruler);
}

TEST(Welcome, OnlyExactlyFourHundredTwentySixBytesAreTaken) {
    const Packet good = encode_welcome(MsgId::Welcome, Welcome{});
    // One byte short, one too many, the id alone, and the fields before the settings without the
    // block itself. The 427 case shows that surplus bytes are refused too.
    for (std::size_t size : {425u, 427u, 1u, 17u}) {
        Packet p = good;
        p.resize(size);
        ByteReader r = after_id(p);
        EXPECT_FALSE(decode_welcome(r)) << size;
    }
}

TEST(Refusal, BytesAndLengthMismatch) {
    const std::string text = "Protocol mismatch";  // 17 bytes
    const Packet p = encode_refusal(text);
    EXPECT_EQ(p, Packet(Bytes().u8(0x41).u32(17).raw({'P', 'r', 'o', 't', 'o', 'c', 'o', 'l', ' ', 'm', 'i', 's', 'm',
                                                      'a', 't', 'c', 'h'})));
    // 1 byte of id, 4 of length and 17 of text.
    EXPECT_EQ(p.size(), 22u);
    ByteReader ok = after_id(p);
    EXPECT_EQ(decode_refusal(ok), text);

    Packet lying = p;
    // Claims one byte more than the packet holds, so the text would run past its end.
    lying[1] = 18;
    ByteReader bad = after_id(lying);
    EXPECT_FALSE(decode_refusal(bad));
}

TEST(Log, Bytes) {
    LogMessage empty;
    empty.first = 0x01020304;
    const Packet e = encode_log(empty);
    // With no entries the message is its 9-byte header: id, first index and entry count.
    EXPECT_EQ(e, (Packet{0x43, 4, 3, 2, 1, 0, 0, 0, 0}));
    ByteReader er = after_id(e);
    const auto none = decode_log(er);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->first, 0x01020304u);
    EXPECT_TRUE(none->entries.empty());

    LogMessage one;
    one.first = 7;
    one.entries.push_back(LogEntry{40, "x"});
    const Packet p = encode_log(one);
    // After the header come the tick 40 (0x28) in 8 bytes, the text length 1 in 4 bytes, and the
    // "x".
    EXPECT_EQ(p, (Packet{0x43, 7, 0, 0, 0, 1, 0, 0, 0, 0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x78}));
}

TEST(Log, RoundTripKeepsOrderTicksAndTexts) {
    LogMessage m;
    m.first = 0xFFFFFFF0u;
    // Covers a negative tick, an empty text, a tick beyond 32 bits and a text of multi-byte
    // characters.
    m.entries = {LogEntry{1, "The Crown posts a bounty."}, LogEntry{-5, ""}, LogEntry{1ll << 40, "\xE2\x9A\x94 line"}};
    const Packet p = encode_log(m);
    // 9 bytes of header and 12 for each entry's tick and length; the second text is empty and adds
    // nothing.
    EXPECT_EQ(p.size(), 9u + 12u * 3 + m.entries[0].text.size() + m.entries[2].text.size());
    ByteReader r = after_id(p);
    const auto back = decode_log(r);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->first, m.first);
    ASSERT_EQ(back->entries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back->entries[i].tick, m.entries[i].tick);
        EXPECT_EQ(back->entries[i].text, m.entries[i].text);
    }
}

TEST(Log, HugeEntryCountIsRejectedBeforeAnyEntryIsMade) {
    Packet p = Bytes().u8(0x43).u32(0).u32(1000);
    // Leaves 41 bytes after the header, while 1000 entries need at least 12000.
    p.resize(50);
    ByteReader r = after_id(p);
    LogMessage m;
    m.entries.push_back(LogEntry{3, "kept"});
    // Reads into an existing message instead of calling decode_log, so the entry already in it
    // shows whether a failed read changed anything.
    r.read_log(m);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(m.entries.size(), 1u);
    EXPECT_EQ(m.entries[0].text, "kept");
}

// The sizes the server counts with are those of the bytes it sends.
TEST(WireSize, IsTheLengthOfTheEncodedMessage) {
    LogMessage log;
    log.first = 7;
    EXPECT_EQ(message_size(log), encode_log(log).size());
    log.entries = {{40, "x"}, {41, std::string(300, 'y')}, {42, ""}};
    EXPECT_EQ(message_size(log), encode_log(log).size());
    // 8 bytes of tick, 4 of length and 300 of text.
    EXPECT_EQ(wire_size(log.entries[1]), 312u);
    Hello hello;
    EXPECT_EQ(message_size(hello), encode_hello(hello).size());
    hello.name = "Ann";
    // 21 fixed bytes and the 3 of the name.
    EXPECT_EQ(message_size(hello), 24u);
    EXPECT_EQ(message_size(hello), encode_hello(hello).size());
    EXPECT_EQ(message_size(Welcome{}), 426u);
}

// The server refuses packets past its limit, so the longest name a client sends must fit.
TEST(WireSize, AHelloWithTheLongestNameSentFitsTheServersPacketLimit) {
    Hello hello;
    hello.name = std::string(MaxSentNameBytes, 'n');
    // The fixed fields count against the limit as well, so raising the name's maximum length can
    // break this.
    EXPECT_LE(encode_hello(hello).size(), MaxClientPacketBytes);
}

}  // namespace
}  // namespace vh::net
