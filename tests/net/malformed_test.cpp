// Hostile packets against every reader: each one is dropped whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/client_messages.h"
#include "net/server_messages.h"
#include "net/snapshot.h"
#include "net/wire_bytes.h"

namespace vh::net {
namespace {

using Packet = std::vector<std::uint8_t>;
using test::Bytes;

// Feeds good, shortened, lengthened and falsely counted packets to the message decoders, and
// checks both the verdict and that a rejected packet leaves nothing behind. A Reader picks one
// kind of message: id_of gives its id, server_side tells which end receives it, and valid builds a
// good packet for it. receive reads the id, runs the matching decoder and writes to a Mirror only
// on success, so comparing that Mirror with a fresh one shows a leak.
enum class Reader { Hello, Input, SignOn, Build, CancelBounty, LeaveBounty, BuyGear, PostBounty, Concede,
                    Welcome, Refusal, Log, Snapshot };

MsgId id_of(Reader r) {
    switch (r) {
    case Reader::Hello: return MsgId::Hello;
    case Reader::Input: return MsgId::Input;
    case Reader::SignOn: return MsgId::SignOn;
    case Reader::Build: return MsgId::Build;
    case Reader::CancelBounty: return MsgId::CancelBounty;
    case Reader::LeaveBounty: return MsgId::LeaveBounty;
    case Reader::BuyGear: return MsgId::BuyGear;
    case Reader::PostBounty: return MsgId::PostBounty;
    case Reader::Concede: return MsgId::Concede;
    case Reader::Welcome: return MsgId::Welcome;
    case Reader::Refusal: return MsgId::Refusal;
    case Reader::Log: return MsgId::Log;
    case Reader::Snapshot: return MsgId::Snapshot;
    }
    // Reached only by a value outside the enumerators, since the switch returns for each of them.
    return MsgId::Hello;
}

// Derived from the id, so there is no second table of sides to keep in step with id_of.
bool server_side(Reader r) { return is_client_message(static_cast<std::uint8_t>(id_of(r))); }

// What a receiver keeps; a rejected packet must leave it as it was.
struct Mirror {
    // The defaults are unlike what an empty message would give: a decoded empty text, a 0 or an
    // empty list would still make the Mirror differ from a fresh one.
    std::string text = "untouched";
    std::int64_t number = -77;
    std::size_t records = 99;

    bool operator==(const Mirror&) const = default;
};

// The receiving side as a dispatch would run it: id of this side and this reader, then the body.
bool receive(Reader which, const Packet& packet, Mirror& m) {
    ByteReader r = ByteReader::over(packet);
    const auto id = server_side(which) ? read_client_id(r) : read_server_id(r);
    // An id that belongs to this side but to another message stops here too, before a decoder
    // runs. Reading the id has already moved r on to the body.
    if (!id || *id != id_of(which)) return false;
    switch (which) {
    case Reader::Hello:
        // The comma operator stores the name and then returns true; the store sits inside the
        // success branch, so a failed decode never reaches m.
        if (auto v = decode_hello(r)) return m.text = v->name, true;
        return false;
    case Reader::Input:
        if (auto v = decode_input(r)) return m.number = v->dx, true;
        return false;
    case Reader::PostBounty:
        if (auto v = decode_post_bounty(r)) return m.number = v->reward, true;
        return false;
    case Reader::SignOn:
    case Reader::Build:
    case Reader::CancelBounty:
        if (auto v = decode_argument(r)) return m.number = *v, true;
        return false;
    case Reader::LeaveBounty:
    case Reader::BuyGear:
    case Reader::Concede:
        // There is no value to keep, so 0 marks acceptance; it differs from the initial -77.
        if (decode_bare(r)) return m.number = 0, true;
        return false;
    case Reader::Welcome:
        if (auto v = decode_welcome(r)) return m.number = v->hero_id, true;
        return false;
    case Reader::Refusal:
        if (auto v = decode_refusal(r)) return m.text = *v, true;
        return false;
    case Reader::Log:
        if (auto v = decode_log(r)) return m.records = v->entries.size(), true;
        return false;
    case Reader::Snapshot:
        // Bounties are not counted, so the snapshot from valid gives 1 hero + 1 site = 2.
        if (auto v = decode_snapshot(r)) return m.records = v->heroes.size() + v->sites.size(), true;
        return false;
    }
    return false;
}

// The names and lists are filled so that the decoders go through their string and record loops,
// not just through zero counts.
Packet valid(Reader which) {
    Hello hello;
    hello.name = "Ann";
    Snapshot snapshot;
    snapshot.heroes.resize(1);
    snapshot.heroes[0].name = "Bo";
    snapshot.sites.resize(1);
    snapshot.board.bounties.resize(1);
    snapshot.board.bounties[0].participants.resize(2);
    LogMessage log;
    log.entries = {LogEntry{1, "a"}, LogEntry{2, "bc"}};
    switch (which) {
    case Reader::Hello: return encode_hello(hello);
    case Reader::Input: return encode_input(HeroInput{1, 2, true});
    case Reader::PostBounty: return encode_post_bounty(MsgId::PostBounty, PostBounty{BountyKind::slay, 3, 40, false});
    case Reader::SignOn:
    case Reader::Build:
    // Three messages share one encoder and differ only in the id, which comes from id_of so that
    // it matches the one receive expects.
    case Reader::CancelBounty: return encode_argument(id_of(which), 2);
    case Reader::LeaveBounty:
    case Reader::BuyGear:
    case Reader::Concede: return encode_bare(id_of(which));
    case Reader::Welcome: return encode_welcome(MsgId::Welcome, Welcome{});
    case Reader::Refusal: return encode_refusal("Game is full.");
    case Reader::Log: return encode_log(log);
    case Reader::Snapshot: return encode_snapshot(snapshot);
    }
    return {};
}

// Kept by hand: a Reader left out of this list is skipped by the looping tests without any
// failure.
constexpr Reader AllReaders[] = {Reader::Hello,   Reader::Input,      Reader::SignOn,  Reader::Build,   Reader::CancelBounty,
                           Reader::LeaveBounty, Reader::BuyGear, Reader::PostBounty, Reader::Concede, Reader::Welcome,
                           Reader::Refusal, Reader::Log,        Reader::Snapshot};

TEST(Malformed, ValidMessagesAreTakenAtTheirOwnSideOnly) {
    for (Reader which : AllReaders) {
        Mirror m;
        EXPECT_TRUE(receive(which, valid(which), m)) << static_cast<int>(which);
        // The same bytes arriving at the other side are ignored.
        Packet p = valid(which);
        // Only the id is read here, with the opposite side's function, so the refusal comes from
        // the id alone and not from the body.
        ByteReader r = ByteReader::over(p);
        EXPECT_FALSE(server_side(which) ? read_server_id(r) : read_client_id(r));
    }
}

TEST(Malformed, OneByteShortOrExtraOrEmptyIsDroppedWhole) {
    for (Reader which : AllReaders) {
        SCOPED_TRACE(static_cast<int>(which));
        const Packet good = valid(which);
        Packet extra = good;
        extra.push_back(0);
        // The shortened copy needs a packet of at least one byte, because end() - 1 is invalid on
        // an empty one. The extra zero byte checks that a decoder insists on the packet ending
        // where its message does.
        const Packet cases[] = {Packet(good.begin(), good.end() - 1), extra, Packet{}};
        for (const Packet& p : cases) {
            // A fresh Mirror for each packet keeps one leak from showing up as a failure of the
            // next case.
            Mirror m;
            EXPECT_FALSE(receive(which, p, m)) << p.size();
            EXPECT_EQ(m, Mirror{});
        }
    }
}

TEST(Malformed, CountsPastTheEndAreDroppedWhole) {
    struct Case {
        const char* what;
        Reader reader;
        Packet packet;
    };
    // These fields add up to 70 bytes, id included, and stop just before the hero count. The
    // offsets patched below start from the same 70.
    const Packet snapshot_head = Bytes().u8(0x42).u64(0).u32(0).u8(0).u32(0).u32(0).u32(0).u64(0).u64(0).u32(0).u32(0)
                                     .u32(0).u32(1).u32(0).u32(0).u32(50);
    // A tail opens with the hero, site and bounty counts in that order, so a case can make one of
    // them false. With 3 sites claimed, for example, only 12 bytes follow the site count.
    auto snapshot = [&](const Packet& tail) {
        Packet p = snapshot_head;
        p.insert(p.end(), tail.begin(), tail.end());
        return p;
    };
    const Packet one_hero_named = [] {
        Snapshot s;
        s.heroes.resize(1);
        s.heroes[0].name = "Bo";
        return encode_snapshot(s);
    }();
    Packet name_past_end = one_hero_named;
    // 70 bytes of head and 4 of hero count put the first hero at 74, and its name length 8 bytes
    // further, at 82. The length was 2 for "Bo"; 0xF0 in this byte makes it at least 240. A change
    // to the snapshot layout before this point must move the offset too.
    name_past_end[74 + 8] = 0xF0;  // the hero's name length
    Packet participants_past_end = [] {
        Snapshot s;
        s.board.bounties.resize(1);
        s.board.bounties[0].participants.resize(1);
        return encode_snapshot(s);
    }();
    // The head and the three counts end at 70 + 4 + 4 + 4 = 82; another 20 + 21 bytes into the
    // bounty reach its participant count at 123.
    participants_past_end[70 + 4 + 4 + 4 + 20 + 21] = 2;  // participant count 2, one present

    // Small lies test the exact bound: the first hello claims 12 name bytes, but only 1 + 8 = 9
    // follow. Huge ones test the arithmetic: adding 1 to 0xFFFFFFFF in 32 bits wraps to 0, so a
    // bound computed that way would let the count through.
    const Case cases[] = {
        {"hello name past the end", Reader::Hello, Bytes().u8(1).u32(4).u32(2).u32(12).raw({'A'}).u64(0)},
        {"hello huge name", Reader::Hello, Bytes().u8(1).u32(4).u32(2).u32(0xFFFFFFFF).u64(0)},
        {"refusal text past the end", Reader::Refusal, Bytes().u8(0x41).u32(6).raw({'n', 'o', 'p', 'e', '.'})},
        {"refusal huge text", Reader::Refusal, Bytes().u8(0x41).u32(0x7FFFFFFF)},
        {"log count past the end", Reader::Log, Bytes().u8(0x43).u32(0).u32(2).u64(1).str("a")},
        {"log huge count", Reader::Log, Bytes().u8(0x43).u32(0).u32(0xFFFFFFFF).u64(1).str("abcdefgh")},
        {"log text past the end", Reader::Log, Bytes().u8(0x43).u32(0).u32(1).u64(1).u32(9).raw({'x'})},
        {"snapshot huge hero count", Reader::Snapshot, snapshot(Bytes().u32(0xFFFFFFFF).u32(0).u32(0).u32(1).u32(0))},
        {"snapshot hero count past the end", Reader::Snapshot, snapshot(Bytes().u32(1).u32(0).u32(0).u32(1).u32(0))},
        {"snapshot site count past the end", Reader::Snapshot, snapshot(Bytes().u32(0).u32(3).u32(0).u32(1).u32(0))},
        {"snapshot bounty count past the end", Reader::Snapshot, snapshot(Bytes().u32(0).u32(0).u32(1).u32(1).u32(0))},
        {"snapshot hero name past the end", Reader::Snapshot, name_past_end},
        {"snapshot participants past the end", Reader::Snapshot, participants_past_end},
    };
    for (const Case& c : cases) {
        Mirror m;
        EXPECT_FALSE(receive(c.reader, c.packet, m)) << c.what;
        // Checked apart from the verdict, as a decoder could fail late with records already read.
        EXPECT_EQ(m, Mirror{}) << c.what;
    }
}

}  // namespace
}  // namespace vh::net
