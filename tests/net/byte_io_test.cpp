/*
 * Checks the byte layout that ByteWriter produces and how ByteReader behaves on good, short and
 * oversized input. Most tests build a packet by hand, put a reader over it and look at the value
 * read, the ok flag and the position. The reader's state carries from call to call: once a read
 * fails, ok stays false and later reads change nothing, so a caller can read a whole message and
 * ask complete() once at the end. Lengths and counts are checked against the bytes left before
 * anything is stored in the destination.
 */
#include "net/byte_io.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "game/bounty.h"
#include "net/wire_bytes.h"

namespace vh::net {
namespace {

using Packet = std::vector<std::uint8_t>;

// The value is held in 64 bits for both widths; width is 4 or 8 and picks the pair of calls to
// test.
struct IntCase {
    std::uint64_t value;
    int width;
    Packet bytes;
};

TEST(ByteIo, IntegersTravelLeastSignificantByteFirst) {
    // The -4 is cast to 32 bits first, so it is stored as 0xFFFFFFFC. Sign-extended to 64 bits it
    // would not match the value read back through a u32.
    const IntCase cases[] = {
        {static_cast<std::uint32_t>(-4), 4, {0xFC, 0xFF, 0xFF, 0xFF}},
        {0x12345678u, 4, {0x78, 0x56, 0x34, 0x12}},
        {0x80000000u, 4, {0x00, 0x00, 0x00, 0x80}},
        {300, 8, {0x2C, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {0x0102030405060708ull, 8, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {~0ull, 8, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.value);
        ByteWriter w;
        if (c.width == 4)
            w.put_u32(static_cast<std::uint32_t>(c.value));
        else
            w.put_u64(c.value);
        EXPECT_EQ(w.bytes, c.bytes);

        // The reader runs over the expected bytes, not the writer's output, so matching mistakes
        // in writer and reader cannot cancel out.
        ByteReader r = ByteReader::over(c.bytes);
        std::uint64_t back = 0;
        if (c.width == 4) {
            std::uint32_t x = 0;
            r.read_u32(x);
            back = x;
        } else {
            r.read_u64(back);
        }
        EXPECT_TRUE(r.complete());
        EXPECT_EQ(back, c.value);
    }
}

TEST(ByteIo, SignedValuesReadBackSigned) {
    // The packet holds the two's complement bits as unsigned numbers; the signed destinations
    // below must get the sign back.
    const Packet bytes = test::Bytes().u32(static_cast<std::uint32_t>(-4)).u64(static_cast<std::uint64_t>(-300));
    ByteReader r = ByteReader::over(bytes);
    std::int32_t a = 0;
    std::int64_t b = 0;
    r.read_u32(a);
    r.read_u64(b);
    EXPECT_TRUE(r.complete());
    EXPECT_EQ(a, -4);
    EXPECT_EQ(b, -300);
}

TEST(ByteIo, AnyNonzeroFlagByteIsTrueAndWritersOnlyProduceZeroOrOne) {
    const Packet bytes{0, 1, 2, 0x80, 0xFF};
    ByteReader r = ByteReader::over(bytes);
    const bool expected[] = {false, true, true, true, true};
    for (bool e : expected) {
        // Starting from the opposite of the expected value makes a read that stores nothing fail
        // the check.
        bool v = !e;
        r.read_bool(v);
        EXPECT_EQ(v, e);
    }
    EXPECT_TRUE(r.complete());

    ByteWriter w;
    w.put_bool(true);
    w.put_bool(false);
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(w.bytes, (Packet{1, 0}));
}

// The read that fails and the reads after it differ: the first zeroes its destination, the later
// ones leave theirs alone. The position stays at 0 throughout, so a failed read consumes nothing.
TEST(ByteIo, ShortFixedReadZeroesItsDestinationAndLaterReadsDoNothing) {
    const Packet bytes{1, 2, 3};  // one byte too few for a u32
    ByteReader r = ByteReader::over(bytes);
    std::uint32_t v = 99;
    r.read_u32(v);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(r.pos, 0u);

    // The three bytes are still there, but a failed reader reads nothing more.
    std::uint8_t b = 77;
    bool flag = true;
    std::string s = "kept";
    r.read_u8(b);
    r.read_bool(flag);
    r.read_string(s);
    EXPECT_EQ(b, 77);
    EXPECT_TRUE(flag);
    EXPECT_EQ(s, "kept");
    EXPECT_EQ(r.pos, 0u);
    EXPECT_FALSE(r.complete());
}

TEST(ByteIo, ShortReadOfEachWidthFails) {
    // With 0 bytes a u8 is tried; 3 and 7 bytes are both too few for a u64, 7 by just one.
    for (std::size_t have : {0u, 3u, 7u}) {
        SCOPED_TRACE(have);
        const Packet bytes(have, 0xAB);
        ByteReader r = ByteReader::over(bytes);
        std::uint64_t v64 = 5;
        std::uint8_t v8 = 5;
        if (have == 0) {
            r.read_u8(v8);
            EXPECT_EQ(v8, 0);
        } else {
            r.read_u64(v64);
            EXPECT_EQ(v64, 0u);
        }
        EXPECT_FALSE(r.ok);
    }
}

// Unlike a short fixed-width read, a failed string read keeps the old contents, even when the
// length field itself is cut.
TEST(ByteIo, StringLengthMustFitInTheBytesLeft) {
    struct Case {
        Packet bytes;
        bool ok;
        std::string result;
    };
    const Case cases[] = {
        {test::Bytes().str("Ann"), true, "Ann"},          // length equals the bytes left
        {test::Bytes().str(""), true, ""},                // empty
        {test::Bytes().u32(4).raw({'A', 'n', 'n'}), false, "old"},  // one byte past the end
        {test::Bytes().u32(0xFFFFFFFF).raw({'x'}), false, "old"},   // huge length
        {test::Bytes().raw({3, 0, 0}), false, "old"},     // the length itself is cut
    };
    for (const Case& c : cases) {
        ByteReader r = ByteReader::over(c.bytes);
        std::string s = "old";
        r.read_string(s);
        // The valid rows use up their packets exactly, so here complete() and ok must agree.
        EXPECT_EQ(r.complete(), c.ok);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(s, c.result);
    }

    ByteWriter w;
    // The explicit length 3 is needed because a std::string made from the literal alone would end
    // at the first zero byte.
    w.put_string(std::string("a\0b", 3));  // bytes exactly as stored, no terminator
    EXPECT_EQ(w.bytes, (Packet{3, 0, 0, 0, 'a', 0, 'b'}));
}

// A count passes when count times the smallest element size fits in the bytes after it: 7 × 13 =
// 91 fits in 100, 8 × 13 = 104 does not.
TEST(ByteIo, ListCountIsBoundedByBytesLeftPerSmallestElement) {
    struct Case {
        std::uint32_t count;
        std::size_t left;
        std::size_t min_element;
        bool ok;
    };
    const Case cases[] = {
        {1000, 100, 1, false},  // more elements than bytes
        {100, 100, 1, true},    // one byte each fits exactly
        {7, 100, 13, true},     // 91 bytes of participants fit
        {8, 100, 13, false},    // 104 do not
        {0, 0, 163, true},      // an empty list at the very end
        {1, 162, 163, false},   // one hero needs 163 bytes
        {0xFFFFFFFF, 64, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Packet bytes = test::Bytes().u32(c.count);
        // Adds `left` zero bytes behind the four of the count; only their number matters, as no
        // element is read.
        bytes.resize(bytes.size() + c.left);
        ByteReader r = ByteReader::over(bytes);
        const std::uint32_t n = r.read_count(c.min_element);
        EXPECT_EQ(r.ok, c.ok);
        // A rejected count comes back as 0, so a loop over it would run no times. The four count
        // bytes are consumed either way.
        EXPECT_EQ(n, c.ok ? c.count : 0u);
        EXPECT_EQ(r.pos, 4u);
    }
}

TEST(ByteIo, RejectedListLeavesTheDestinationUntouched) {
    std::vector<Bounty> list(2);
    list[0].id = 7;
    list[1].id = 8;
    // The count claims 1000 bounties but only 8 bytes follow, so the list must be refused before
    // it is resized or cleared.
    const Packet bytes = test::Bytes().u32(1000).u32(0).u32(0);
    ByteReader r = ByteReader::over(bytes);
    r.read_bounties(list);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, 7);
    EXPECT_EQ(list[1].id, 8);
}

// complete() needs both no failed read and no bytes left over: after four of five bytes ok holds,
// but the packet is not complete.
TEST(ByteIo, CompleteNeedsEveryByteConsumed) {
    const Packet bytes{1, 2, 3, 4, 5};
    ByteReader r = ByteReader::over(bytes);
    std::uint32_t v = 0;
    r.read_u32(v);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.complete());
    std::uint8_t b = 0;
    r.read_u8(b);
    EXPECT_TRUE(r.complete());

    const Packet empty;
    ByteReader e = ByteReader::over(empty);
    EXPECT_TRUE(e.complete());  // nothing read yet: an empty packet has no id either
    // Nothing is left over here, so it is the failed read alone that turns complete() false.
    e.read_u8(b);
    EXPECT_FALSE(e.complete());
}

}  // namespace
}  // namespace vh::net
