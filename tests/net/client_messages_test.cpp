/*
 * Pins the byte layout of the messages a client sends: an id byte, then the fields in fixed order,
 * little-endian, with a byte count ahead of text. Where the expected packet is spelled out by
 * hand, an encoder and decoder that change together still fail. Decoding starts from after_id,
 * since the decoders expect a reader already past the id. The last test checks which channel,
 * reliability and direction go with an id.
 */
#include "net/client_messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "net/wire_bytes.h"

namespace vh::net {
namespace {

using Packet = std::vector<std::uint8_t>;
using test::Bytes;

using test::after_id;

TEST(ClientMessages, HelloBytes) {
    Hello ann;
    ann.name = "Ann";
    // Id 1, version 4, role 2, name length 3, the name, then a token of eight zero bytes.
    const Packet expected{0x01, 0x04, 0, 0, 0, 0x02, 0, 0, 0, 0x03, 0, 0, 0, 0x41, 0x6E, 0x6E, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(encode_hello(ann), expected);

    Hello ruler;
    ruler.role = Role::ruler;
    ruler.token = 0x1122334455667788ull;
    // An empty name still writes its length of 0, so the smallest Hello is 1 + 4 + 4 + 4 + 8 = 21
    // bytes.
    const Packet empty_name = encode_hello(ruler);
    EXPECT_EQ(empty_name, Packet(Bytes().u8(1).u32(4).u32(1).u32(0).u64(0x1122334455667788ull)));
    EXPECT_EQ(empty_name.size(), 21u);
}

TEST(ClientMessages, HelloRoundTripsEveryField) {
    Hello m;
    m.version = 3;  // well-formed; refusing it is the server's business
    m.role = Role::ruler;
    m.name = "Bj\xC3\xB6rn the Tall";
    m.token = 0xFEDCBA9876543210ull;
    const Packet p = encode_hello(m);
    // The length counts bytes, not characters: the two-byte letter makes this name 15 bytes and
    // the packet 36.
    EXPECT_EQ(p.size(), 21u + m.name.size());
    ByteReader r = after_id(p);
    const auto back = decode_hello(r);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->version, 3);
    EXPECT_EQ(back->role, Role::ruler);
    EXPECT_EQ(back->name, m.name);
    EXPECT_EQ(back->token, m.token);
}

// 257 is 0x101; its low byte is 1, the ruler.
TEST(ClientMessages, HelloRoleKeepsTheLowEightBits) {
    const Packet p = Bytes().u8(1).u32(4).u32(257).str("x").u64(0);
    ByteReader r = after_id(p);
    const auto hello = decode_hello(r);
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->role, Role::ruler);
}

TEST(ClientMessages, HelloWithNameLengthPastItsBytesReadsThemAsNameThenFailsOnToken) {
    // Length 10, but only "Ann" and the 8 token bytes follow.
    const Packet p = Bytes().u8(1).u32(4).u32(2).u32(10).raw({'A', 'n', 'n'}).u64(0);
    ByteReader r = after_id(p);
    Hello h;
    // The name takes "Ann" and seven of the token's bytes, which leaves one where the token needs
    // eight.
    r.read_hello(h);
    EXPECT_EQ(h.name.size(), 10u);
    EXPECT_EQ(h.name.substr(0, 3), "Ann");
    EXPECT_FALSE(r.ok);

    ByteReader again = after_id(p);
    EXPECT_FALSE(decode_hello(again));
}

TEST(ClientMessages, InputBytes) {
    const Packet p = encode_input(HeroInput{-1, 0, true});
    EXPECT_EQ(p, (Packet{0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x01}));

    const Packet wide = encode_input(HeroInput{INT32_MIN, 123456, false});
    ByteReader r = after_id(wide);
    const auto back = decode_input(r);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->dx, INT32_MIN);
    EXPECT_EQ(back->dy, 123456);
    EXPECT_FALSE(back->attack);
}

// Any nonzero byte reads as true, though the encoder writes 1.
TEST(ClientMessages, InputAttackByteOfSevenIsHeld) {
    const Packet p{0x02, 5, 0, 0, 0, 6, 0, 0, 0, 7};
    ByteReader r = after_id(p);
    const auto input = decode_input(r);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->dx, 5);
    EXPECT_EQ(input->dy, 6);
    EXPECT_TRUE(input->attack);
}

TEST(ClientMessages, PostBountyBytes) {
    PostBounty slay;
    slay.kind = BountyKind::slay;
    slay.target = 5;
    slay.reward = 500;
    // 500 is 0x01F4, in a reward eight bytes wide; the last byte is the objective flag.
    const Packet expected{0x07, 0, 0, 0, 0, 0x05, 0, 0, 0, 0xF4, 0x01, 0, 0, 0, 0, 0, 0, 0x00};
    EXPECT_EQ(encode_post_bounty(MsgId::PostBounty, slay), expected);

    // The low 32 bits of this reward are all zero, so a reward cut to 32 bits would come back as
    // 0.
    PostBounty m{BountyKind::clear, 0x01020304, -(1ll << 40), true};
    const Packet p = encode_post_bounty(MsgId::PostBounty, m);
    EXPECT_EQ(p.size(), 18u);
    ByteReader r = after_id(p);
    const auto back = decode_post_bounty(r);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, BountyKind::clear);
    EXPECT_EQ(back->target, 0x01020304);
    EXPECT_EQ(back->reward, -(1ll << 40));
    EXPECT_TRUE(back->objective);
}

TEST(ClientMessages, OneArgumentAndBareCommands) {
    struct Case {
        MsgId id;
        std::int32_t argument;
        Packet bytes;
    };
    const Case with_argument[] = {
        {MsgId::SignOn, 12, {0x03, 12, 0, 0, 0}},
        {MsgId::Build, 3, {0x06, 3, 0, 0, 0}},
        {MsgId::CancelBounty, -2, {0x08, 0xFE, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : with_argument) {
        EXPECT_EQ(encode_argument(c.id, c.argument), c.bytes);
        ByteReader r = after_id(c.bytes);
        EXPECT_EQ(decode_argument(r), c.argument);
    }
    // The id is the whole packet, so decode_bare must succeed with no bytes left to read.
    for (MsgId id : {MsgId::LeaveBounty, MsgId::BuyGear, MsgId::Concede}) {
        const Packet p = encode_bare(id);
        EXPECT_EQ(p, Packet{static_cast<std::uint8_t>(id)});
        ByteReader r = after_id(p);
        EXPECT_TRUE(decode_bare(r));
    }
}

TEST(ClientMessages, ChannelsAndDirections) {
    EXPECT_EQ(channel_of(MsgId::Input), 0);
    EXPECT_FALSE(is_reliable(MsgId::Input));
    EXPECT_EQ(channel_of(MsgId::Snapshot), 0);
    for (MsgId id : {MsgId::Hello, MsgId::SignOn, MsgId::PostBounty, MsgId::Concede, MsgId::Welcome,
                     MsgId::Refusal, MsgId::Log}) {
        EXPECT_EQ(channel_of(id), 1);
        EXPECT_TRUE(is_reliable(id));
    }
    // The counter is an int because a uint8_t would wrap at 255 and never end the loop. Ids
    // outside both ranges, such as 0, 10 and 0x44, belong to neither direction.
    for (int id = 0; id < 256; ++id) {
        const bool client = id >= 1 && id <= 9;
        const bool server = id >= 0x40 && id <= 0x43;
        EXPECT_EQ(is_client_message(static_cast<std::uint8_t>(id)), client) << id;
        EXPECT_EQ(is_server_message(static_cast<std::uint8_t>(id)), server) << id;
    }
}

}  // namespace
}  // namespace vh::net
